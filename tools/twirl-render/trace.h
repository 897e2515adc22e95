// twirl-render's trace, JSON Lines: one line per palette upload, written as
// the run goes, then one line for the end of the run, or for where a run
// that did not end was stopped.
#pragma once

#include <stdint.h>

#include <string>

#include "hosts/headless/headless_host.h"

// {"frame":N,"frame_sha256":"…","palette_sha256":"…"}, with its newline.
std::string trace_upload_line(uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette);

// {"end":{"frames":N,"video_mode":M,"cursor":[R,C],"text_sha256":"…",
// "exit_code":E,"keys_left":K}}, with its newline.
std::string trace_end_line(const HeadlessRecord& record);

// {"stopped":{"frames":N,"reason":"max-frames"|"halted"}}, with its newline:
// the run was stopped after frame N, at the frame limit or because the
// machine halted, before the system ended it.
std::string trace_stopped_line(uint64_t frames, bool frame_limit);
