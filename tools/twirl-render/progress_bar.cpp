#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr auto report_interval = std::chrono::seconds(5);
constexpr size_t bar_cells = 24;
constexpr size_t fewest_bar_cells = 8;
constexpr size_t default_columns = 80;

std::string minutes_and_seconds(double seconds)
{
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

std::string bar(uint64_t done, uint64_t expected, size_t cells)
{
    const uint64_t filled = expected == 0 ? cells : done * cells / expected;
    std::string text(cells + 3, ' ');
    text[0] = '[';
    for (size_t i = 0; i < cells; ++i) {
        text[1 + i] = i < filled ? '#' : '-';
    }
    text[cells + 1] = ']';
    return text;
}

// The terminal's width, or the usual 80 when it does not say.
size_t terminal_columns(int fd)
{
    winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return default_columns;
}

// The parts of a line: "1234/5000", "1234/5000 frames", then, once there is
// a rate, "  123.4 frames/s" and "  0:31 left".
struct Parts {
    std::string numbers;
    std::string count;
    std::string rate;
    std::string left;
};

Parts parts_of(uint64_t done, uint64_t expected, double seconds)
{
    Parts parts;
    parts.numbers = std::to_string(done) + "/" + std::to_string(expected);
    parts.count = parts.numbers + " frames";
    if (seconds > 0 && done > 0) {
        const double per_second = static_cast<double>(done) / seconds;
        char text[32];
        std::snprintf(text, sizeof text, "  %.1f frames/s", per_second);
        parts.rate = text;
        parts.left = "  " + minutes_and_seconds(static_cast<double>(expected - done) / per_second) + " left";
    }
    return parts;
}

}  // namespace

std::string progress_report(uint64_t done, uint64_t expected, double seconds)
{
    const Parts parts = parts_of(done, std::max(expected, done), seconds);
    return "twirl-render: " + parts.count + parts.rate + parts.left + "\n";
}

std::string progress_line(uint64_t done, uint64_t expected, double seconds, size_t columns)
{
    // A run that goes on past the expected end just fills the bar.
    expected = std::max(expected, done);
    const auto [numbers, count, rate, left] = parts_of(done, expected, seconds);
    // The richest line that leaves the last column free, so that the
    // terminal never wraps it: the rate goes first, then the time left,
    // then bar cells, the word frames, the bar; below that, nothing.
    const std::string full_bar = bar(done, expected, bar_cells);
    const size_t room = columns == 0 ? 0 : columns - 1;
    for (const std::string& line : {full_bar + count + rate + left, full_bar + count + left, full_bar + count}) {
        if (line.size() <= room) {
            return line;
        }
    }
    if (room >= count.size() + fewest_bar_cells + 3) {
        return bar(done, expected, room - count.size() - 3) + count;
    }
    for (const std::string& line : {count, numbers}) {
        if (line.size() <= room) {
            return line;
        }
    }
    return {};
}

ProgressBar::ProgressBar(int fd, uint64_t expected)
    : fd_(fd), shown_(isatty(fd) == 1), expected_(expected), start_(Clock::now()), last_draw_(start_)
{
    if (shown_) {
        draw();
    }
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::draw()
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::string line = progress_line(done_, expected_, seconds, terminal_columns(fd_));
    if (line.empty() && !drawn_) {
        return;
    }
    // Clear to the end of the line: the line can get shorter.
    const std::string text = "\r" + line + "\x1b[K";
    drawn_ = true;
    [[maybe_unused]] const ssize_t written = ::write(fd_, text.data(), text.size());
}

void ProgressBar::update(uint64_t done)
{
    done_ = done;
    const Clock::time_point now = Clock::now();
    if (now - last_draw_ < (shown_ ? redraw_interval : report_interval)) {
        return;
    }
    last_draw_ = now;
    if (shown_) {
        draw();
        return;
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string line = progress_report(done_, expected_, seconds);
    [[maybe_unused]] const ssize_t written = ::write(fd_, line.data(), line.size());
}

void ProgressBar::finish()
{
    if (!shown_ || finished_) {
        return;
    }
    finished_ = true;
    draw();
    if (drawn_) {
        [[maybe_unused]] const ssize_t written = ::write(fd_, "\n", 1);
    }
}
