// A progress bar for long recordings: frames done of expected, the rate and
// the time left, redrawn in place on a terminal and shown nowhere else; it
// fits the terminal's width as that is when each line is drawn.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

// One line of the bar, without the carriage return, fitted to a terminal of
// the given width with its last column free: parts are left out as the
// width shrinks, and below 10 columns or so it is empty.
std::string progress_line(uint64_t done, uint64_t expected, double seconds, size_t columns);

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on fd only if fd is a terminal.
    ProgressBar(int fd, uint64_t expected);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool shown() const { return shown_; }
    // Redraws a few times a second at most.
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
