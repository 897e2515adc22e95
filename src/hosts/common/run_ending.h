// What every host does at the end of a run: stop it from outside through
// the program's own shutdown, and keep the text screen the machine shows
// when the program ends, for the host to print or trace afterwards.
#pragma once

#include <stdint.h>

#include <vector>

class VirtualPc;

// Ends a run from outside (a closed window, a signal, a lost terminal): an
// Esc passes the keyboard filter and starts the fade-out, whose frames the
// host then lets run unshown and unpaced, so it ends in milliseconds.
class EscStop {
public:
    // Sends the Esc, once.
    void begin(VirtualPc& pc);
    bool active() const { return active_; }
    // For each frame after the Esc: a fade-out takes at most 64 frames, so a
    // run that goes on far longer will not end by itself and is halted.
    void frame_passed(VirtualPc& pc);

private:
    bool active_ = false;
    uint64_t frames_ = 0;
};

// The text screen as the machine shows it when the program ends.
struct EndScreen {
    bool captured = false;
    uint8_t video_mode = 0;
    uint8_t cursor_row = 0;
    uint8_t cursor_column = 0;
    std::vector<uint8_t> text;  // 4,000 bytes of characters and attributes

    void capture(const VirtualPc& pc);
    // The program ended in text mode: there is a screen to print.
    bool shows_text() const;
};
