#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr uint64_t bar_cells = 24;

std::string minutes_and_seconds(double seconds)
{
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string progress_line(uint64_t done, uint64_t expected, double seconds)
{
    // A run that goes on past the expected end just fills the bar.
    expected = std::max(expected, done);
    const uint64_t filled = expected == 0 ? bar_cells : done * bar_cells / expected;
    std::string line(bar_cells + 3, ' ');
    line[0] = '[';
    for (uint64_t i = 0; i < bar_cells; ++i) {
        line[1 + i] = i < filled ? '#' : '-';
    }
    line[bar_cells + 1] = ']';
    line.append(std::to_string(done)).append("/").append(std::to_string(expected)).append(" frames");
    if (seconds > 0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        char text[32];
        std::snprintf(text, sizeof text, "  %.1f frames/s  ", rate);
        line.append(text).append(minutes_and_seconds(static_cast<double>(expected - done) / rate)).append(" left");
    }
    return line;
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
    // Clear to the end of the line: the line can get shorter.
    std::string text = progress_line(done_, expected_, seconds);
    text.insert(text.begin(), '\r');
    text.append("\x1b[K");
    [[maybe_unused]] const ssize_t written = ::write(fd_, text.data(), text.size());
}

void ProgressBar::update(uint64_t done)
{
    done_ = done;
    if (!shown_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - last_draw_ >= redraw_interval) {
        last_draw_ = now;
        draw();
    }
}

void ProgressBar::finish()
{
    if (!shown_ || finished_) {
        return;
    }
    finished_ = true;
    draw();
    [[maybe_unused]] const ssize_t written = ::write(fd_, "\n", 1);
}
