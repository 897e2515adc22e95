// twirl: the intro on the host. Full-screen in a window where there is a
// display, else in the terminal it was started from.
#include <signal.h>

#include <cstdio>
#include <string>

#include "platform/host/arguments.h"
#include "platform/host/stop_signals.h"
#include "platform/sdl/sdl_window.h"

#if defined(TWIRL_HAVE_TERMINAL_BACKEND)
#include "platform/terminal/terminal_app.h"
#endif

#ifndef TWIRL_VERSION
#define TWIRL_VERSION "unknown"
#endif

namespace {

// Covers bad arguments and also a run that finds no usable display or terminal.
constexpr int usage_status = 2;

int fail(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    return usage_status;
}

// A forced terminal never falls back to a window: without a usable terminal, or in a build lacking
// that back end, it ends with a message and status 2.
int run_terminal_forced(const Arguments& arguments)
{
#if defined(TWIRL_HAVE_TERMINAL_BACKEND)
    if (!terminal_available()) {
        return fail("twirl: --terminal needs stdin and stdout to be a terminal");
    }
    return run_in_terminal(arguments.stats);
#else
    return fail("twirl: this build has no terminal back end; run it without --terminal on a desktop");
#endif
}

// Tries the window first and turns to the terminal only if no SDL screen opens. The reason SDL
// gave is kept for the message shown when both fail.
int run_in_window_or_terminal(const Arguments& arguments)
{
    WindowOptions options;
    options.windowed = arguments.windowed;
    options.stats = arguments.stats;
    // Installed before SDL opens, so a signal that comes during the opening raises the flag
    // instead of killing the process.
    options.stop_flag = install_stop_signals();
    std::string reason;
    SdlScreenPtr screen = open_sdl_screen(options, reason);
    if (screen) {
        // Ownership of the screen moves into the call, and the default handlers return only after
        // it is over, so the flag is live for the whole windowed run.
        const int status = run_in_window(std::move(screen), options);
        restore_stop_signals();
        return status;
    }
    // The terminal run is not passed this flag, so handlers left in place here would swallow the
    // signals.
    restore_stop_signals();
#if defined(TWIRL_HAVE_TERMINAL_BACKEND)
    if (terminal_available()) {
        return run_in_terminal(arguments.stats);
    }
    return fail("twirl: no display could be opened (SDL: " + reason +
                ") and stdin and stdout are not a terminal; run it on a desktop, with DISPLAY or "
                "WAYLAND_DISPLAY set, or from a terminal");
#else
    return fail("twirl: no display could be opened (SDL: " + reason +
                "); run it on a desktop, with DISPLAY or WAYLAND_DISPLAY set");
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = parse_arguments(argc, argv);
    // Errors, help and version end here, before any signal handling changes or a display is
    // opened; only a run goes on.
    switch (arguments.action) {
    case Arguments::Action::error: return fail(arguments.error);
    case Arguments::Action::help: std::fputs(usage_text().c_str(), stdout); return 0;
    case Arguments::Action::version: std::printf("twirl %s\n", TWIRL_VERSION); return 0;
    case Arguments::Action::run: break;
    }
    // An end screen sent to a closed pipe is lost, not a crash.
    signal(SIGPIPE, SIG_IGN);
    if (arguments.terminal) {
        return run_terminal_forced(arguments);
    }
    return run_in_window_or_terminal(arguments);
}
