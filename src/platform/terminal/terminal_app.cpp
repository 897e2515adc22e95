/*
 * Runs the demo on a virtual PC shown in the terminal and turns the result into a process exit
 * status. run_in_terminal checks the descriptors and catches exceptions, while run_session owns
 * the machine and its back end for the length of the run. Nothing is printed here while the
 * session holds the terminal: messages, end screen and statistics come before it is entered or
 * after it is left.
 */
#include "platform/terminal/terminal_app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <unistd.h>

#include "demo/demo.h"
#include "platform/console/end_screen_printer.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_session.h"
#include "platform/virtual_pc.h"

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;

// The picture takes 24-bit colour where the end screen would.
ColourDepth picture_depth()
{
    return colour_mode_from(true, std::getenv("COLORTERM")) == ColourMode::truecolor ? ColourDepth::truecolor
                                                                                     : ColourDepth::palette256;
}

// One line on stderr, after the end screen, as the window reports its own.
void report_stats(const TerminalStats& stats)
{
    const double frames = static_cast<double>(stats.frames);
    const double mean = stats.frames ? static_cast<double>(stats.bytes) / frames : 0.0;
    // N frames span N - 1 intervals, so 71 frames over 1 s are 70 Hz. A single frame spans no time
    // and reports 0.
    const double rate = stats.seconds > 0 ? (frames - 1) / stats.seconds : 0.0;
    std::fprintf(stderr,
                 "twirl: %llu frames drawn in %.3f s: %.2f Hz; %dx%d cells; bytes per frame %.0f mean, %llu worst\n",
                 static_cast<unsigned long long>(stats.frames), stats.seconds, rate, stats.columns, stats.rows, mean,
                 static_cast<unsigned long long>(stats.worst_bytes));
}

int run_session(bool stats)
{
    auto pc = std::make_unique<VirtualPc>();
    TerminalBackend backend(input_fd, output_fd, picture_depth());
    if (!enter_terminal_session(input_fd, output_fd)) {
        std::fprintf(stderr, "twirl: cannot set up the terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const VirtualPc::Outcome outcome = pc->run(backend, demo_main);
    // Must come before any output below, which would otherwise land on the alternate screen and
    // vanish with it.
    leave_terminal_session();

    if (!outcome.terminated) {
        std::fprintf(stderr, "twirl: the machine stopped: %s\n", outcome.halt_reason.c_str());
        return 1;
    }
    backend.end_screen().print(output_fd);
    if (stats) {
        report_stats(backend.stats());
    }
    return outcome.exit_code;
}

}  // namespace

bool terminal_available()
{
    return isatty(input_fd) == 1 && isatty(output_fd) == 1;
}

int run_in_terminal(bool stats)
{
    if (!terminal_available()) {
        std::fputs("twirl: the terminal back end needs stdin and stdout to be a terminal\n", stderr);
        return 2;
    }
    // Stays 1 when run_session throws.
    int status = 1;
    try {
        status = run_session(stats);
    } catch (const std::exception& error) {
        // The exception may come before the session was entered or after it was left; leaving is
        // harmless in both cases.
        leave_terminal_session();
        std::fprintf(stderr, "twirl: %s\n", error.what());
    }
    end_stop_signal_handling();
    return status;
}
