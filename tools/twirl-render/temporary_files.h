// Temporary output files, and the encoder writing one, that a signal which
// ends the process takes with it: the handler ends the encoder and waits for
// it, unlinks every registered path, then ends the process the way the
// signal's default action would (a fault signal still dumps core).
#pragma once

#include <signal.h>
#include <sys/types.h>

// Blocks those signals for its lifetime, so that creating, renaming or
// removing a temporary file, or starting or reaping the encoder, and
// registering that change happen as one step.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

    // The signal mask from before, for a child to start with.
    const sigset_t& caller_mask() const { return saved_; }

private:
    sigset_t saved_;  // the caller's signal mask
};

// Installs the handlers, so that every such signal ends the process the
// same way from the start. Registering installs them too.
void install_cleanup_handlers();

// Ends the encoder and removes every registered file at once, with only
// async-signal-safe calls: for the signal handlers, and for a process that
// must end where no destructor will run (no memory left).
void remove_temporaries_now();

// Registers a temporary file, installing the handlers the first time. Returns
// its slot, or -1 when the registry is full or the path too long. Call with
// the signals held.
int remember_temporary(const char* path);

// Takes a slot off the registry. Call with the signals held.
void forget_temporary(int slot);

// The child process that a handled signal kills (SIGKILL) and reaps before
// the files go; one at a time. Call both with the signals held.
void remember_child(pid_t pid);
void forget_child();
