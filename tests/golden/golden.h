// The golden traces: the traces of a few scripted runs as they were when
// last renewed on purpose, with what it takes to draw every frame they name
// (the parameters of each frame of the one 512-frame cycle, and each
// palette), so that a mismatch can be shown as a picture. Every face that
// runs the program (twirl-render, the page, TWIRL.EXE on the emulated 386)
// is checked against them.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/lab/run_script.h"

struct GoldenCase {
    std::string name;               // the trace's file name, without .jsonl
    std::vector<std::string> args;  // twirl-render run's script arguments
};

// Esc at 1, 64, 65 and 300, typed ahead, and a whole cycle (Esc at 512:
// frames 1 to 576, which show each of the cycle's 512 pictures).
const std::vector<GoldenCase>& golden_cases();
RunScript golden_script(const GoldenCase& c);

// The folder of the committed golden data (tests/golden/data).
std::string golden_dir();

// A frame as a run uploaded it: 64,000 indices and 768 palette bytes.
struct ShownPicture {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};
// Gives the picture of frame N of the run being checked; false when that
// face cannot.
using PictureSource = std::function<bool(uint64_t frame, ShownPicture& picture)>;

// Compares a face's trace with the golden one. Empty when they are the
// same; otherwise a line naming the first differing frame (and, when the
// actual picture is to be had, picture_dir/NAME-frame-N.png holds it beside
// the expected one: actual left, expected right), then a HINT line naming
// the command that renews the golden traces.
std::string compare_with_golden(const std::string& name, const std::string& trace, const PictureSource& actual,
                                const std::string& picture_dir);

// The expected picture of a golden frame line, drawn from the stored cycle
// and palettes; false when the data does not hold it.
bool expected_picture(const std::string& frame_sha256, const std::string& palette_sha256, ShownPicture& picture,
                      std::string& error);
