// twirl: the intro on the host. Full-screen in a window where there is a
// display, else in the terminal it was started from.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "hosts/console/fd_write.h"
#include "hosts/console/stop_signals.h"
#include "hosts/terminal/terminal_app.h"
#include "hosts/terminal/tty/capability.h"
#include "twirl/arguments.h"
#include "twirl/texture_icon.h"

#if defined(TWIRL_HAVE_WINDOW)
#include "hosts/sdl/sdl_window.h"
#endif

#if defined(TWIRL_HAVE_WINDOW)
constexpr bool has_window = true;
#else
constexpr bool has_window = false;
#endif

#ifndef TWIRL_VERSION
#define TWIRL_VERSION "unknown"
#endif

namespace {

constexpr int usage_status = 2;

int fail(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    return usage_status;
}

int run_in_terminal_or_fail(const Arguments& arguments, const std::string& why_no_window)
{
    const char* where = has_window ? "run it on a desktop, with DISPLAY or WAYLAND_DISPLAY set, or from a terminal"
                                   : "run it from a terminal";
    if (terminal_available()) {
        // Decided before anything is sent: a terminal that cannot move its
        // cursor would show the escape sequences as text.
        const std::string cannot_draw = terminal_cannot_draw(std::getenv("TERM"));
        if (cannot_draw.empty()) {
            return run_in_terminal(demo_main, arguments.stats, arguments.terminal_mode);
        }
        if (arguments.terminal) {
            return fail("twirl: --terminal cannot draw here: " + cannot_draw);
        }
        return fail("twirl: " + why_no_window + " and " + cannot_draw + "; " + where + " that can");
    }
    if (arguments.terminal) {
        return fail("twirl: --terminal needs stdin and stdout to be a terminal");
    }
    return fail("twirl: " + why_no_window + " and stdin and stdout are not a terminal; " + where);
}

int run(const Arguments& arguments)
{
#if defined(TWIRL_HAVE_WINDOW)
    if (arguments.terminal) {
        return run_in_terminal_or_fail(arguments, "");
    }
    WindowOptions options;
    options.windowed = arguments.windowed;
    options.stats = arguments.stats;
    options.icon = texture_icon_argb;
    std::string reason;
    SdlScreenPtr screen = open_sdl_screen(options, reason);
    if (screen) {
        return run_in_window(std::move(screen), demo_main, options);
    }
    if (arguments.windowed) {
        return fail("twirl: --windowed needs a display, and none could be opened (" + reason + ")");
    }
    return run_in_terminal_or_fail(arguments, "no display could be opened (" + reason + ")");
#else
    if (arguments.windowed) {
        return fail("twirl: this build has no window (it was built without SDL2); run it without --windowed");
    }
    return run_in_terminal_or_fail(arguments, "this build has no window (it was built without SDL2)");
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = parse_arguments(argc, argv);
    switch (arguments.action) {
    case Arguments::Action::error: return fail(arguments.error);
    case Arguments::Action::help: return print_or_report("twirl", usage_text(has_window));
    case Arguments::Action::version: return print_or_report("twirl", std::string("twirl ") + TWIRL_VERSION + "\n");
    case Arguments::Action::run: break;
    }
    // An end screen sent to a closed pipe is lost, not a crash.
    signal(SIGPIPE, SIG_IGN);
    // Kept until the end screen is printed, so a SIGTERM then does not cut
    // it short.
    install_stop_signals();
    int status = 1;
    try {
        status = run(arguments);
    } catch (const std::exception& error) {
        // No memory left, say: one line, never an abort.
        std::fprintf(stderr, "twirl: %s\n", error.what());
    }
    restore_stop_signals();
    return status;
}
