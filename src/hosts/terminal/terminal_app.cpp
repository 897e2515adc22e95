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

// The picture takes 24-bit colour where the end screen would.
ColourDepth picture_depth()
{
    return colour_mode_from(true, std::getenv("COLORTERM")) == ColourMode::truecolor ? ColourDepth::truecolor
                                                                                     : ColourDepth::palette256;
}

std::string terminal_figures(const RunReport& report, const TerminalStats& stats)
{
    const double mean = stats.frames ? static_cast<double>(stats.bytes) / static_cast<double>(stats.frames) : 0.0;
    char line[240];
    std::snprintf(line, sizeof line,
                  "%llu frames run after the first, %llu skipped while the terminal caught up; %dx%d cells, "
                  "%llu bytes written, %.0f a frame on average, %llu at most",
                  static_cast<unsigned long long>(report.frames_run), static_cast<unsigned long long>(stats.skipped),
                  stats.columns, stats.rows, static_cast<unsigned long long>(stats.bytes), mean,
                  static_cast<unsigned long long>(stats.worst_bytes));
    return line;
}

}  // namespace

bool terminal_available()
{
    return isatty(input_fd) == 1 && isatty(output_fd) == 1;
}

int run_in_terminal(void (*entry)(), bool stats)
{
    if (!terminal_available()) {
        std::fputs("twirl: the terminal host needs stdin and stdout to be a terminal\n", stderr);
        return 2;
    }
    TerminalHost host(input_fd, output_fd, picture_depth());
    if (!enter_terminal_session(input_fd, output_fd)) {
        std::fprintf(stderr, "twirl: cannot set up the terminal: %s\n", std::strerror(errno));
        return 1;
    }
    try {
        const RunReport report = run_host(host, entry);
        // The end screen goes to the same terminal, non-blocking still, so a
        // stop from outside is not held up by a terminal that stopped reading.
        const std::string figures =
            stats ? stats_line(report, terminal_figures(report, host.stats())) : std::string();
        const int status = finish_run(report, figures, terminal_output_give_up);
        end_terminal_session();
        return status;
    } catch (const std::exception& error) {
        // Out of memory, say: the terminal is given back all the same.
        end_terminal_session();
        std::fprintf(stderr, "twirl: %s\n", error.what());
        return 1;
    }
}
