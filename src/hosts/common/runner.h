// The one runner for every host: powers on a virtual PC, runs the program
// on it and drives the host's hooks, frame by frame. It is the machine's
// MachineEvents, and turns each into Host hooks: a palette upload into
// stop_requested, the pacer's due time, wait_until, show_frame and
// poll_input. Called once per run by a host's own entry (the terminal's and
// the window's, headless, web_main), which then reports the run its own way
// (on a console, through finish_run). A stop from outside goes through the program's own shutdown (an
// Esc), unshown and unpaced.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "hosts/common/host.h"
#include "hosts/common/run_ending.h"

struct RunReport {
    bool terminated = false;  // the program ended itself
    uint8_t exit_code = 0;
    std::string halt_reason;  // why the machine stopped otherwise
    EndScreen end_screen;     // the text screen, mode and cursor when the program ended
    size_t keys_left = 0;     // in the BIOS buffer when the program ended
    uint64_t frames_run = 0;  // palette uploads after start-up: the last frame's number
    uint64_t frames_shown = 0;   // of those frames, the ones the host showed
    uint64_t late_frames = 0;    // shown late enough to start a new grid
    double seconds_shown = 0;    // from the first of them shown to the last
};

// Runs entry on a fresh virtual PC shown by host, then closes the host.
RunReport run_host(Host& host, void (*entry)());

// The same on a machine of the caller's, which it powers on anew.
class VirtualPc;
RunReport run_host_on(VirtualPc& pc, Host& host, void (*entry)());

// The --stats line, one line of at most stats_line_columns:
// "twirl: 1233 run, 1200 shown, 68.15/s, 0 late" (frames run after
// start-up, those of them shown, their rate, late ones), then the host's own short
// figures after a semicolon, separated by commas. Figures that would make
// it longer are left out, the last first.
constexpr size_t stats_line_columns = 79;
std::string stats_line(const RunReport& report, const std::vector<std::string>& host_figures);
