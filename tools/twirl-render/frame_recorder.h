// Where twirl-render record sends the frames of a run.
#pragma once

#include <stdint.h>

#include <string>

class FrameRecorder {
public:
    virtual ~FrameRecorder() = default;
    // One shown frame: 64,000 palette indices and the 768-byte DAC palette
    // that was sent with it.
    virtual bool add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error) = 0;
    // Ends the file after the last frame and puts it in place; until then
    // nothing is at the target path.
    virtual bool finish(std::string& error) = 0;
};
