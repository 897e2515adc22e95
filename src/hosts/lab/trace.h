// The lab's trace of a run, JSON Lines: one line per palette upload, written
// as the run goes, then one line for the end of the run, or for where a run
// that did not end was stopped. Every face that
// runs the program (twirl-render, the page, TWIRL.EXE on the emulated 386)
// writes it with these two calls, so their traces compare line for line.
#pragma once

#include <stdint.h>

#include <string>

#include "hosts/common/runner.h"

// {"frame":N,"frame_sha256":"…","palette_sha256":"…"}, with its newline.
std::string trace_upload_line(uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette);

// {"end":{"frames":N,"video_mode":M,"cursor":[R,C],"text_sha256":"…",
// "exit_code":E,"keys_left":K}}, with its newline, from what the runner
// reported of a run whose program ended.
std::string trace_end_line(const RunReport& report);

// {"stopped":{"frames":N,"reason":"max-frames"|"halted"}}, with its newline:
// the run was stopped after frame N, at the frame limit or because the
// machine halted, before the program ended it.
std::string trace_stopped_line(uint64_t frames, bool frame_limit);
