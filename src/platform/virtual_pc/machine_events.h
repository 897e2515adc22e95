// The virtual PC's events: the moments the machine shows something or waits
// for the world. Implemented by the runner (hosts/common/runner.cpp), which
// forwards each to the Host; tests implement it to watch the bare machine.
// Called by VirtualPcMachine from inside a PC service of the running program
// (powered_on from run, before the program starts), so a handler may read
// the machine, feed the keyboard (keyboard_send) and request_halt, but never
// calls the system or a PC service itself.
#pragma once

#include <stdint.h>

class VirtualPc;

class MachineEvents {
public:
    virtual ~MachineEvents() = default;

    // run(), after power-on, before the program starts: keys typed ahead of
    // the program go in here.
    virtual void powered_on(VirtualPc&) {}

    // set_video_mode, after the mode set; the screen is cleared.
    virtual void video_mode_set(VirtualPc&) {}

    // upload_palette, after all 768 bytes were sent: the moment a frame is
    // shown. Keyboard bytes fed here arrive before the program's next step.
    virtual void palette_uploaded(VirtualPc&) {}

    // read_key finds the BIOS buffer empty: return false if no input will
    // ever come (the run then halts), true after feeding some.
    virtual bool wait_for_input(VirtualPc&) { return false; }

    // terminate_program, with its exit code; the machine still shows its
    // last screen. The run ends when this returns.
    virtual void program_terminated(VirtualPc&, uint8_t) {}
};
