#include "temporary_files.h"

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The signals whose default action ends the process: those that come from
// outside, and the faults, which are also sent by kill and by abort().
constexpr int cleanup_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                   SIGUSR2, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,
                                   SIGFPE,  SIGILL,    SIGABRT, SIGTRAP, SIGSYS};

// Fixed storage, so that the handler reads it without allocating or locking.
struct Slot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
Slot slots[8];
volatile sig_atomic_t child = 0;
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

// Only async-signal-safe calls: kill, waitpid, unlink, sigaction,
// sigprocmask, raise.
extern "C" void remove_temporaries_and_end(int number)
{
    const int saved_errno = errno;
    remove_temporaries_now();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    errno = saved_errno;
}

void install_handlers()
{
    if (handlers_installed) {
        return;
    }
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

void remove_temporaries_now()
{
    if (child > 0) {
        // The encoder goes first, so that it writes and opens nothing more.
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        child = 0;
    }
    for (Slot& slot : slots) {
        if (slot.used) {
            unlink(slot.path);
            slot.used = 0;
        }
    }
}

void install_cleanup_handlers()
{
    install_handlers();
}

int remember_temporary(const char* path)
{
    install_handlers();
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

void remember_child(pid_t pid)
{
    install_handlers();
    child = pid;
}

void forget_child()
{
    child = 0;
}
