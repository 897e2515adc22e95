/*
 * Turns the stop signals into a flag that the caller polls; the handler only stores 1. Restoring
 * gives the signals their default action but does not clear the flag.
 */
#include "platform/host/stop_signals.h"

#include <signal.h>

namespace {

volatile std::sig_atomic_t stop_requested = 0;
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_stop_signal(int)
{
    stop_requested = 1;
}

}  // namespace

const volatile std::sig_atomic_t* install_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : stop_signals) {
        sigaction(number, &action, nullptr);
    }
    return &stop_requested;
}

void restore_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : stop_signals) {
        sigaction(number, &action, nullptr);
    }
}
