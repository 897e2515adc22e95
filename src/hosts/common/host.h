// What a host does to show a virtual PC to a person or a file. A host
// program hands its Host and the system's entry to run_host (runner.h); the
// runner calls these hooks on the program's one thread, from inside a PC
// service of the running program (but for powered_on and close). A hook may
// read the VirtualPc, feed it keyboard_send and ask request_halt; it never
// calls the system or a PC service (pc.h). A std::exception from a hook of
// the frame (stop_requested to poll_input) or from wait_for_input halts the
// machine with its text; the other hooks throw nothing.
#pragma once

#include <stdint.h>

#include <chrono>

class VirtualPc;

using HostClock = std::chrono::steady_clock;

class Host {
public:
    virtual ~Host() = default;

    // After power-on, before the program starts: keys typed ahead of the
    // program go in here.
    virtual void powered_on(VirtualPc&) {}

    // After a mode set; the screen is cleared.
    virtual void video_mode_set(VirtualPc&) {}

    // Whether frames are shown on the VGA's 70.086 Hz grid; a host that is
    // not paced runs as fast as the machine draws.
    virtual bool paced() const { return true; }

    // Once a frame, before it is shown: returns at due (unpaced: due is
    // now), having fed the machine the input that came meanwhile. A host
    // that must not block yields to its event loop here.
    virtual void wait_until(VirtualPc&, HostClock::time_point /*due*/) {}

    // Shows the frame the machine holds now, its frame buffer through the
    // DAC; false when it was skipped.
    virtual bool show_frame(VirtualPc&) = 0;

    // After the frame: the input that came since, fed without waiting.
    virtual void poll_input(VirtualPc&) {}

    // The BIOS waits for a key: feeds some input and returns true, or false
    // when none will ever come (the run then halts).
    virtual bool wait_for_input(VirtualPc&) { return false; }

    // Something outside asks the run to end: a closed window, a signal, a
    // lost terminal.
    virtual bool stop_requested() { return false; }

    // The program ended with this code; the machine still shows its last
    // screen.
    virtual void program_terminated(VirtualPc&, uint8_t /*exit_code*/) {}

    // The run has ended, before its end screen is used: the window goes,
    // the terminal is given back.
    virtual void close() {}
};
