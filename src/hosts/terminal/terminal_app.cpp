#include "hosts/terminal/terminal_app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

#include "hosts/common/end_screen_printer.h"
#include "hosts/common/runner.h"
#include "hosts/terminal/terminal_host.h"
#include "hosts/terminal/terminal_output.h"
#include "hosts/terminal/terminal_session.h"

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;

std::string terminal_figures(const RunReport& report, const TerminalStats& stats, const TerminalChoice& choice)
{
    const double mean = stats.frames ? static_cast<double>(stats.bytes) / static_cast<double>(stats.frames) : 0.0;
    const char* colours = choice.mode != PictureMode::blocks          ? ""
                          : choice.depth == ColourDepth::truecolor   ? " in 24-bit colour"
                          : choice.depth == ColourDepth::dac_palette ? " in the DAC's colours as the palette"
                                                                     : " in 256 colours";
    char line[320];
    std::snprintf(line, sizeof line,
                  "%llu frames run after the first, %llu skipped while the terminal caught up; %dx%d cells, "
                  "%llu bytes written, %.0f a frame on average, %llu at most; %s%s%s",
                  static_cast<unsigned long long>(report.frames_run), static_cast<unsigned long long>(stats.skipped),
                  stats.columns, stats.rows, static_cast<unsigned long long>(stats.bytes), mean,
                  static_cast<unsigned long long>(stats.worst_bytes), picture_mode_name(choice.mode), colours,
                  choice.synchronized ? ", synchronized" : "");
    return line;
}

}  // namespace

bool terminal_available()
{
    return isatty(input_fd) == 1 && isatty(output_fd) == 1;
}

const char* picture_mode_name(PictureMode mode)
{
    switch (mode) {
    case PictureMode::blocks:
        return "blocks";
    case PictureMode::sixel:
        return "sixel";
    case PictureMode::kitty:
        return "kitty";
    case PictureMode::automatic:
        break;
    }
    return "auto";
}

int run_in_terminal(void (*entry)(), bool stats, PictureMode mode)
{
    if (!terminal_available()) {
        std::fputs("twirl: the terminal host needs stdin and stdout to be a terminal\n", stderr);
        return 2;
    }
    if (!enter_terminal_session(input_fd, output_fd)) {
        std::fprintf(stderr, "twirl: cannot set up the terminal: %s\n", std::strerror(errno));
        return 1;
    }
    try {
        // Asked in raw mode, so the answers are not echoed.
        std::string typed_ahead;
        ReplyFilter answers = ask_terminal(input_fd, output_fd, typed_ahead);
        const TerminalChoice choice = choose_terminal_mode(answers.answers(), terminal_environment(), mode);
        TerminalHost host(input_fd, output_fd, choice, std::move(answers), std::move(typed_ahead));
        set_terminal_leave_prefix(host.leave_bytes());
        const RunReport report = run_host(host, entry);
        // The end screen goes to the same terminal, non-blocking still, so a
        // stop from outside is not held up by a terminal that stopped reading.
        const std::string figures =
            stats ? stats_line(report, terminal_figures(report, host.stats(), choice)) : std::string();
        const int status = finish_run(report, figures, terminal_output_give_up, choice.end_screen);
        end_terminal_session();
        return status;
    } catch (const std::exception& error) {
        // Out of memory, say: the terminal is given back all the same.
        end_terminal_session();
        std::fprintf(stderr, "twirl: %s\n", error.what());
        return 1;
    }
}
