// Test support: puts the system into the state in which the program finds
// itself when it is loaded, and runs it from there on the headless host.
// One test process runs the program many times, so the static working storage
// that a real load would zero has to be reset by hand before each run.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"

// A byte that stands for the undefined content of rotated_texture before the
// build; any texel the build forgot would keep it.
constexpr uint8_t rotated_texture_garbage = 0xAA;

// Zeroes the working storage (work_palette, fade_level, key_count, the
// renderer's six words, saved_keyboard_vector) and fills rotated_texture with
// the given byte.
void fresh_program(uint8_t rotated_fill = rotated_texture_garbage);

// fresh_program, then demo_main on a newly powered virtual PC under the
// script; the sink, if any, sees every uploaded frame. No test run is meant
// to last long, so one that has not ended after test_frame_limit frames is
// halted rather than left to the script's own limit.
constexpr uint64_t test_frame_limit = 1000;

// The script with its frame limit lowered to test_frame_limit.
RunScript with_test_frame_limit(RunScript script);
HeadlessRecord run_fresh_program(const RunScript& script, HeadlessHost::FrameSink sink = {});

// One palette upload as the run showed it.
struct PaletteUpload {
    uint64_t frame = 0;             // 0: the start-up upload
    std::string frame_buffer;       // the 64,000 bytes shown with it
    std::vector<uint8_t> palette;   // the 768 bytes sent
};

struct LoggedRun {
    HeadlessRecord record;
    std::vector<PaletteUpload> uploads;
};

// run_fresh_program, keeping every upload.
LoggedRun run_fresh_program_logged(const RunScript& script);
