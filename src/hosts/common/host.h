// What a host (window, terminal, headless, browser) does for a run: show the
// machine's frames and feed it input, at the moments the runner calls.
#pragma once

#include <stdint.h>

#include <chrono>

class VirtualPc;

using HostClock = std::chrono::steady_clock;

class Host {
public:
    virtual ~Host() = default;

    // Before the program starts: typed-ahead keys go in here.
    virtual void powered_on(VirtualPc&) {}

    // After a mode set.
    virtual void video_mode_set(VirtualPc&) {}

    // Frames on the 70.086 Hz grid.
    virtual bool paced() const { return true; }

    // Once a frame, before it is shown: return at `due` (unpaced: due is
    // now), having fed the machine the input that came meanwhile. A host
    // that must not block yields here.
    virtual void wait_until(VirtualPc&, HostClock::time_point due) { (void)due; }

    // Shows the frame buffer through the DAC; false: skipped.
    virtual bool show_frame(VirtualPc&) = 0;

    // After the frame: input since, no waiting.
    virtual void poll_input(VirtualPc&) {}

    // The BIOS waits for a key.
    virtual bool wait_for_input(VirtualPc&) { return false; }

    // The outside asks the run to end.
    virtual bool stop_requested() { return false; }

    // The run has ended, before the end screen is used.
    virtual void close() {}
};
