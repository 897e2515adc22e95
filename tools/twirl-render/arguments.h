// Command-line parsing for twirl-render.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/lab/run_script.h"

struct FrameCommand {
    int16_t zoom = 0;
    uint8_t angle = 0;
    uint16_t u = 0;
    uint16_t v = 0;
    std::string output;
    uint32_t scale = 0;  // --scale K, for a .png; 0 for 640x480
    bool square_pixels = false;
};

struct RunCommand {
    RunScript script;
    std::string trace;
    std::string frames_dir;
};

struct RecordCommand {
    RunScript script;
    std::string output;     // .gif, .mp4, .webm or .png
    uint64_t frame = 0;     // --frame N, for a .png; 0 when not given
    uint64_t from = 1;      // --from N: the first frame recorded
    uint32_t scale = 0;     // --scale K; 0 for 640x480
    bool square_pixels = false;
    bool lossless = false;  // exact RGB video instead of video for sharing
    uint32_t stall_seconds = 30;  // --stall-seconds S: how long ffmpeg may do nothing
};

struct Command {
    enum class Kind { help, version, frame, run, record } kind = Kind::help;
    FrameCommand frame;
    RunCommand run;
    RecordCommand record;
};

// Parses argv; on failure returns nothing and sets error to one line.
std::optional<Command> parse_arguments(const std::vector<std::string>& args, std::string& error);

// The --help text; made when asked for, so that nothing is allocated before
// main sets up what a lack of memory does.
std::string usage_text();
