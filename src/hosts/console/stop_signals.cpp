#include "hosts/console/stop_signals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t stop_requested = 0;
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int signal_count = sizeof stop_signals / sizeof stop_signals[0];
struct sigaction previous[signal_count]{};
bool installed = false;

extern "C" void on_stop_signal(int)
{
    stop_requested = 1;
}

}  // namespace

void install_stop_signals()
{
    stop_requested = 0;
    if (installed) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < signal_count; ++i) {
        sigaction(stop_signals[i], &action, &previous[i]);
    }
    installed = true;
}

bool stop_signal_received()
{
    return stop_requested != 0;
}

void restore_stop_signals()
{
    if (!installed) {
        return;
    }
    for (int i = 0; i < signal_count; ++i) {
        sigaction(stop_signals[i], &previous[i], nullptr);
    }
    installed = false;
}
