// The frames of one whole cycle of the motion at full brightness, as a run
// shows them: frames 65 to 576 of a run with the Esc at 577 (the frame
// parameters repeat every 512). The run is made once per process.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

struct ShownFrame {
    std::vector<uint8_t> pixels;      // 320x200 palette indices
    std::array<uint8_t, 768> dac{};   // the palette uploaded with it
};

const std::vector<ShownFrame>& motion_cycle();
