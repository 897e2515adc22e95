// A progress bar for long recordings: frames done of expected, the rate and
// the time left, redrawn in place on a terminal, where it fits the
// terminal's width as that is when each line is drawn; anywhere else (a log,
// a pipe) one line of the same every few seconds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

// One line of the bar, without the carriage return, fitted to a terminal of
// the given width with its last column free: parts are left out as the
// width shrinks, and below 10 columns or so it is empty.
std::string progress_line(uint64_t done, uint64_t expected, double seconds, size_t columns);

// The line written every few seconds where there is no terminal:
// "twirl-render: 1234/5000 frames  123.4 frames/s  0:31 left\n".
std::string progress_report(uint64_t done, uint64_t expected, double seconds);

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    // Draws a bar on fd if fd is a terminal, else writes a line every few
    // seconds.
    ProgressBar(int fd, uint64_t expected);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool shown() const { return shown_; }
    // Redraws a few times a second at most, or writes the line when it is due.
    void update(uint64_t done);
    // The last drawing, then the end of the line.
    void finish();

private:
    void draw();

    int fd_;
    bool shown_;
    bool finished_ = false;
    bool drawn_ = false;  // a line is on the terminal, to be ended
    uint64_t expected_;
    uint64_t done_ = 0;
    Clock::time_point start_;
    Clock::time_point last_draw_;
};
