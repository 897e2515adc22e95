#include "hosts/terminal/terminal_host.h"

#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "hosts/common/stop_signals.h"
#include "hosts/terminal/terminal_session.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// How long after an ESC the rest of an escape sequence may still come.
constexpr auto escape_wait = std::chrono::milliseconds(30);
// Bytes read from the terminal in one go; a long paste takes several.
constexpr size_t read_chunk = 4096;
constexpr size_t max_read_per_wakeup = 16 * read_chunk;
}  // namespace

TerminalHost::TerminalHost(int input_fd, int output_fd, ColourDepth depth)
    : input_fd_(input_fd), output_fd_(output_fd), depth_(depth), differ_(depth), output_(output_fd)
{
}

void TerminalHost::powered_on(VirtualPc& pc)
{
    // Keys typed before the start reach the BIOS before the program runs,
    // an escape sequence cut at the start given its usual wait.
    read_input(pc, Clock::now());
    if (decoder_.pending()) {
        pollfd watch{input_fd_, POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(escape_wait.count())) > 0 && (watch.revents & POLLIN)) {
            read_input(pc, Clock::now());
        }
    }
    if (decoder_.pending()) {
        decoder_.timeout(scan_codes_);
        send(pc);
    }
}

bool TerminalHost::stop_requested()
{
    return stop_signal_received() || !input_open_ || !output_open_;
}

void TerminalHost::video_mode_set(VirtualPc&)
{
    differ_.clear_screen();
}

void TerminalHost::close()
{
    // The frame begun is finished, unless the terminal was given back
    // meanwhile or, after a stop, does not read.
    bool whole = true;
    if (output_.busy() && takeovers_ == terminal_takeovers()) {
        whole = output_.finish(terminal_output_give_up);
    }
    stats_.bytes = output_.bytes_written();
    leave_terminal_session(!whole);
}

// Writes what the terminal takes of the frame begun.
void TerminalHost::write_more()
{
    if (takeovers_ != terminal_takeovers()) {
        // The terminal was given back and taken anew: it is cleared and
        // drawn again from the start.
        output_.drop();
        takeovers_ = terminal_takeovers();
    }
    if (!output_.write_more()) {
        output_open_ = false;
    }
    stats_.bytes = output_.bytes_written();
}

bool TerminalHost::show_frame(VirtualPc& pc)
{
    if (pc.video_mode() != video_mode_graphics) {
        return false;
    }
    write_more();
    if (output_.busy()) {
        ++stats_.skipped;
        return false;
    }
    if (terminal_take_redraw_request() || !fitted_) {
        winsize size{};
        int columns = 80;
        int rows = 24;
        if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns = size.ws_col;
            rows = size.ws_row;
        }
        fit_ = fit_picture(columns, rows);
        fitted_ = true;
        stats_.columns = columns;
        stats_.rows = rows;
        differ_.clear_screen();
    }
    uint32_t colours[256];
    dac_colours(pc.dac(), depth_, colours);
    sample_cells(pc.frame_buffer(), colours, fit_, cells_);
    std::string update = differ_.paint(cells_, fit_);
    ++stats_.frames;
    if (update.size() > stats_.worst_bytes) {
        stats_.worst_bytes = update.size();
    }
    takeovers_ = terminal_takeovers();
    if (!output_.start(std::move(update))) {
        output_open_ = false;
    }
    stats_.bytes = output_.bytes_written();
    return true;
}

void TerminalHost::send(VirtualPc& pc)
{
    for (uint8_t code : scan_codes_) {
        pc.keyboard_send(code);
    }
    scan_codes_.clear();
}

void TerminalHost::read_input(VirtualPc& pc, Clock::time_point now)
{
    uint8_t buffer[read_chunk];
    size_t total = 0;
    while (total < max_read_per_wakeup) {
        const ssize_t got = read(input_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            input_open_ = false;
        }
        if (got <= 0) {
            break;
        }
        decoder_.feed(buffer, static_cast<size_t>(got), scan_codes_);
        total += static_cast<size_t>(got);
        last_input_ = now;
    }
    send(pc);
}

void TerminalHost::wait_until(VirtualPc& pc, Clock::time_point deadline)
{
    for (;;) {
        if (stop_requested()) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (decoder_.pending() && now >= last_input_ + escape_wait) {
            decoder_.timeout(scan_codes_);
            send(pc);
        }
        Clock::time_point wake = deadline;
        if (decoder_.pending() && last_input_ + escape_wait < wake) {
            wake = last_input_ + escape_wait;
        }
        if (now >= deadline) {
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        // The keys, and room for the rest of the frame begun.
        pollfd watch[2] = {{input_open_ ? input_fd_ : -1, POLLIN, 0},
                           {output_.busy() ? output_fd_ : -1, POLLOUT, 0}};
        const int ready = poll(watch, 2, static_cast<int>(left < 1 ? 1 : left));
        if (ready < 0) {
            if (errno != EINTR) {
                input_open_ = false;
            }
            continue;
        }
        if (ready > 0) {
            if (watch[0].revents & POLLIN) {
                read_input(pc, Clock::now());
            }
            if (watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                input_open_ = false;
            }
            if (watch[1].revents & POLLOUT) {
                write_more();
            }
            if (watch[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                output_open_ = false;
            }
        }
    }
}
