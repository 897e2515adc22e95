#include "temporary_files.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace {

// The signals whose default action ends the process without it being at
// fault; a crash leaves its files for a look.
constexpr int cleanup_signals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Fixed storage, so that the handler reads it without allocating or locking.
struct Slot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
Slot slots[8];
bool handlers_installed = false;

sigset_t cleanup_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : cleanup_signals) {
        sigaddset(&set, number);
    }
    return set;
}

// Only async-signal-safe calls: unlink, sigaction, sigprocmask, raise.
extern "C" void remove_temporaries_and_end(int number)
{
    for (Slot& slot : slots) {
        if (slot.used) {
            unlink(slot.path);
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

void install_handlers()
{
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_mask = cleanup_set();
    for (int number : cleanup_signals) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
    handlers_installed = true;
}

}  // namespace

CleanupSignalsHeld::CleanupSignalsHeld()
{
    const sigset_t set = cleanup_set();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

int remember_temporary(const char* path)
{
    if (!handlers_installed) {
        install_handlers();
    }
    const size_t length = std::strlen(path);
    if (length >= sizeof slots[0].path) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]); ++i) {
        Slot& slot = slots[i];
        if (!slot.used) {
            std::memcpy(slot.path, path, length + 1);
            slot.used = 1;
            return i;
        }
    }
    return -1;
}

void forget_temporary(int slot)
{
    if (slot >= 0) {
        slots[slot].used = 0;
    }
}
