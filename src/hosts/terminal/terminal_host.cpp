#include "hosts/terminal/terminal_host.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "hosts/common/stop_signals.h"
#include "hosts/terminal/tty/session.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// How long after an ESC the rest of an escape sequence may still come.
constexpr auto escape_wait = std::chrono::milliseconds(30);
// How long the rest of a control string from the terminal may take: a
// terminal writes its answer whole, but a slow line may cut it.
constexpr auto answer_wait = std::chrono::milliseconds(150);
// The picture's image ids (and the one after), apart from the query's.
constexpr uint32_t kitty_image_id = 0x7477;
constexpr char sync_begin[] = "\x1b[?2026h";
constexpr char sync_end[] = "\x1b[?2026l";

void append_number(std::string& out, int value)
{
    out += std::to_string(value);
}

// Where a terminal tells no cell size, cells twice as tall as wide.
constexpr unsigned assumed_cell_width = 10;
constexpr unsigned assumed_cell_height = 20;
constexpr unsigned sixel_band = 6;
// Bytes read from the terminal in one go; a long paste takes several.
constexpr size_t read_chunk = 4096;
constexpr size_t max_read_per_wakeup = 16 * read_chunk;
}  // namespace

ImageFit fit_image(PictureMode mode, int columns, int rows, unsigned cell_width, unsigned cell_height,
                   unsigned sixel_width, unsigned sixel_height)
{
    ImageFit fit;
    if (columns <= 0 || rows <= 0) {
        return fit;
    }
    const uint64_t cw = cell_width ? cell_width : assumed_cell_width;
    const uint64_t ch = cell_height ? cell_height : assumed_cell_height;
    const auto c = static_cast<uint64_t>(columns);
    const auto r = static_cast<uint64_t>(rows);
    if (mode == PictureMode::kitty) {
        // columns * cw : rows * ch = 4 : 3
        uint64_t used_rows = std::min(r, c * cw * 3 / (4 * ch));
        used_rows = std::max<uint64_t>(used_rows, 1);
        const uint64_t used_columns = std::clamp<uint64_t>((used_rows * ch * 8 + 3 * cw) / (6 * cw), 1, c);
        fit.columns = static_cast<int>(used_columns);
        fit.rows = static_cast<int>(used_rows);
        fit.width_px = static_cast<unsigned>(std::min<uint64_t>(used_columns * cw, 1u << 30));
        fit.height_px = static_cast<unsigned>(std::min<uint64_t>(used_rows * ch, 1u << 30));
    } else {
        const uint64_t free_rows = rows > 1 ? r - 1 : r;
        const uint64_t widest = std::min<uint64_t>(sixel_width ? sixel_width : sixel_max_side, sixel_max_side);
        const uint64_t tallest = sixel_height ? sixel_height : sixel_max_side;
        uint64_t height = std::min({free_rows * ch, c * cw * 3 / 4, widest * 3 / 4, tallest});
        height -= height % sixel_band;
        height = std::max<uint64_t>(height, sixel_band);
        const uint64_t width = std::max<uint64_t>(height * 4 / 3, 1);
        fit.width_px = static_cast<unsigned>(width);
        fit.height_px = static_cast<unsigned>(height);
        fit.columns = static_cast<int>(std::min(c, (width + cw - 1) / cw));
        fit.rows = static_cast<int>(std::min(free_rows, (height + ch - 1) / ch));
    }
    fit.left = (columns - fit.columns) / 2;
    fit.top = (static_cast<int>(mode == PictureMode::sixel && rows > 1 ? rows - 1 : rows) - fit.rows) / 2;
    return fit;
}

TerminalHost::TerminalHost(int input_fd, int output_fd, const TerminalChoice& choice, ReplyFilter answers,
                           std::string typed_ahead)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      choice_(choice),
      depth_(choice.depth),
      differ_(choice.depth, choice.synchronized ? DrawOrder::by_colour : DrawOrder::reading, choice.synchronized),
      kitty_(kitty_image_id),
      output_(output_fd),
      answers_(std::move(answers)),
      typed_ahead_(std::move(typed_ahead))
{
}

std::string TerminalHost::leave_bytes() const
{
    std::string out;
    if (choice_.mode == PictureMode::kitty) {
        kitty_.append_delete(out);
    } else if (choice_.mode == PictureMode::sixel) {
        // A sixel image is cleared with the cells it covers.
        out += "\x1b[0m\x1b[2J";
    } else if (depth_ == ColourDepth::dac_palette) {
        out += "\x1b]104\x1b\\";  // the palette as the terminal had it
    }
    return out;
}

void TerminalHost::powered_on(VirtualPc& pc)
{
    // Keys typed before the start reach the BIOS before the program runs,
    // an escape sequence cut at the start given its usual wait.
    feed(reinterpret_cast<const uint8_t*>(typed_ahead_.data()), typed_ahead_.size());
    typed_ahead_.clear();
    last_input_ = Clock::now();
    send(pc);
    read_input(pc, Clock::now());
    if (input_pending()) {
        pollfd watch{input_fd_, POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(escape_wait.count())) > 0 && (watch.revents & POLLIN)) {
            read_input(pc, Clock::now());
        }
    }
    if (input_pending()) {
        input_timeout();
        send(pc);
    }
}

void TerminalHost::feed(const uint8_t* bytes, size_t count)
{
    keys_.clear();
    answers_.feed(bytes, count, keys_);
    decoder_.feed(reinterpret_cast<const uint8_t*>(keys_.data()), keys_.size(), scan_codes_);
}

bool TerminalHost::input_pending() const
{
    return answers_.pending() || decoder_.pending();
}

HostClock::time_point TerminalHost::input_wait_ends() const
{
    return last_input_ + (answers_.in_string() ? answer_wait : escape_wait);
}

void TerminalHost::input_timeout()
{
    keys_.clear();
    answers_.timeout(keys_);
    decoder_.feed(reinterpret_cast<const uint8_t*>(keys_.data()), keys_.size(), scan_codes_);
    if (decoder_.pending()) {
        decoder_.timeout(scan_codes_);
    }
}

bool TerminalHost::stop_requested()
{
    return stop_signal_received() || !input_open_ || !output_open_;
}

void TerminalHost::video_mode_set(VirtualPc&)
{
    differ_.clear_screen();
    clear_image_ = true;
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
        fit(pc);
    }
    std::string update;
    if (choice_.mode == PictureMode::blocks) {
        uint32_t colours[256];
        dac_colours(pc.dac(), depth_, colours);
        sample_cells(pc.frame_buffer(), colours, fit_, cells_);
        if (depth_ == ColourDepth::dac_palette) {
            append_palette_changes(update, pc.dac());
        }
        update += differ_.paint(cells_, fit_);
    } else {
        update = image(pc);
    }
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

// OSC 4 for each DAC entry not yet set in the terminal's palette as it is
// now, all of them in one string.
void TerminalHost::append_palette_changes(std::string& out, const uint8_t* dac)
{
    constexpr char hex[] = "0123456789abcdef";
    bool begun = false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = dac + 3 * i;
        if (palette_known_ && std::equal(entry, entry + 3, palette_sent_ + 3 * i)) {
            continue;
        }
        out += begun ? ";" : "\x1b]4;";
        begun = true;
        out += std::to_string(i);
        out += ";rgb:";
        for (int c = 0; c < 3; ++c) {
            const uint8_t value = dac_to_8bit(entry[c]);
            out += hex[value >> 4];
            out += hex[value & 15];
            if (c < 2) {
                out += '/';
            }
        }
        std::copy(entry, entry + 3, palette_sent_ + 3 * i);
    }
    if (begun) {
        out += "\x1b\\";
    }
    palette_known_ = true;
}

void TerminalHost::fit(VirtualPc&)
{
    winsize size{};
    int columns = 80;
    int rows = 24;
    unsigned cell_width = choice_.cell_width;
    unsigned cell_height = choice_.cell_height;
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
        // A terminal that did not tell its cells may have told the pty.
        if ((!cell_width || !cell_height) && size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
            cell_width = size.ws_xpixel / size.ws_col;
            cell_height = size.ws_ypixel / size.ws_row;
        }
    }
    const TerminalAnswers& told = answers_.answers();
    if ((!cell_width || !cell_height) && told.text_width >= static_cast<unsigned>(columns) &&
        told.text_height >= static_cast<unsigned>(rows)) {
        cell_width = told.text_width / static_cast<unsigned>(columns);
        cell_height = told.text_height / static_cast<unsigned>(rows);
    }
    fit_ = fit_picture(columns, rows);
    image_fit_ = fit_image(choice_.mode, columns, rows, cell_width, cell_height, choice_.sixel_width,
                           choice_.sixel_height);
    fitted_ = true;
    stats_.columns = columns;
    stats_.rows = rows;
    differ_.clear_screen();
    clear_image_ = true;
    // After a stop the palette was given back too.
    palette_known_ = false;
}

// One frame as an image at the cursor placed on its first cell, over a
// screen cleared black where the picture moved.
std::string TerminalHost::image(VirtualPc& pc)
{
    std::string out;
    if (choice_.synchronized) {
        out += sync_begin;
    }
    if (clear_image_) {
        out += depth_ == ColourDepth::palette256 ? "\x1b[0;48;5;16m\x1b[2J" : "\x1b[0;48;2;0;0;0m\x1b[2J";
        clear_image_ = false;
    }
    out += "\x1b[";
    append_number(out, image_fit_.top + 1);
    out += ';';
    append_number(out, image_fit_.left + 1);
    out += 'H';
    if (choice_.mode == PictureMode::kitty) {
        kitty_.append_frame(out, pc.frame_buffer(), pc.dac(),
                            {static_cast<unsigned>(image_fit_.columns), static_cast<unsigned>(image_fit_.rows)});
    } else {
        sixel_.append_frame(out, pc.frame_buffer(), pc.dac(), image_fit_.width_px, image_fit_.height_px);
    }
    if (choice_.synchronized) {
        out += sync_end;
    }
    return out;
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
        feed(buffer, static_cast<size_t>(got));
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
        if (input_pending() && now >= input_wait_ends()) {
            input_timeout();
            send(pc);
        }
        Clock::time_point wake = deadline;
        if (input_pending() && input_wait_ends() < wake) {
            wake = input_wait_ends();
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
