#include "hosts/terminal/terminal_app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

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

std::vector<std::string> terminal_figures(const TerminalStats& stats)
{
    const uint64_t mean = stats.frames ? stats.bytes / stats.frames : 0;
    return {std::to_string(stats.skipped) + " skipped", std::to_string(mean) + " B/frame",
            std::to_string(stats.columns) + "x" + std::to_string(stats.rows)};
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
            stats ? stats_line(report, terminal_figures(host.stats())) : std::string();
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
