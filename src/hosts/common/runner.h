// Runs the system on a virtual PC for a host: pacing, the end of a run from
// outside, and what the run showed.
#pragma once

#include <stdint.h>

#include <string>

#include "hosts/common/host.h"
#include "platform/run_ending.h"

struct RunReport {
    bool terminated = false;
    uint8_t exit_code = 0;
    std::string halt_reason;
    EndScreen end_screen;  // the text screen when the program ended
    uint64_t frames_run = 0;
    uint64_t frames_shown = 0;
    uint64_t late_frames = 0;
    double seconds_shown = 0;  // from the first frame shown to the last
};

// Powers on a virtual PC, runs entry on it driven by host's hooks, calls
// host.close().
RunReport run_host(Host& host, void (*entry)());
