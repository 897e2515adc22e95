// Temporary output files that a signal which ends the process removes
// first: the handler unlinks every registered path, then ends the process
// the way the signal's default action would.
#pragma once

#include <signal.h>

// Blocks those signals for its lifetime, so that creating, renaming or
// removing a temporary file and registering that change happen as one step.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t saved_;  // the caller's signal mask
};

// Registers a temporary file, installing the handlers the first time. Returns
// its slot, or -1 when the registry is full or the path too long. Call with
// the signals held.
int remember_temporary(const char* path);

// Takes a slot off the registry. Call with the signals held.
void forget_temporary(int slot);
