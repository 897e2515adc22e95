// What a host back end (window, terminal, headless) sees of the virtual PC:
// the moments at which the machine shows something or waits for the world.
// A back end shows and feeds the machine; it never touches the system.
#pragma once

#include <stdint.h>

class VirtualPc;

class Backend {
public:
    virtual ~Backend() = default;

    // After power-on, before the program starts: keys typed ahead of the
    // program go in here.
    virtual void powered_on(VirtualPc&) {}

    // After a mode set; the screen is cleared.
    virtual void video_mode_set(VirtualPc&) {}

    // After all 768 palette bytes were sent: the moment a frame is shown.
    // Keyboard bytes fed here arrive before the program's next step.
    virtual void palette_uploaded(VirtualPc&) {}

    // The BIOS was asked for a key and has none: return false if none will
    // ever come (the run then halts), true after feeding some input.
    virtual bool wait_for_input(VirtualPc&) { return false; }

    // The program ended with this code; the machine still shows its last
    // screen.
    virtual void program_terminated(VirtualPc&, uint8_t) {}
};
