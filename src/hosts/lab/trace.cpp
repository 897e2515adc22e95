#include "hosts/lab/trace.h"

#include "hosts/lab/sha256.h"
#include "platform/pc_types.h"

std::string trace_upload_line(uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette)
{
    return "{\"frame\":" + std::to_string(frame) + ",\"frame_sha256\":\"" +
           to_hex(sha256(frame_buffer, frame_buffer_bytes)) + "\",\"palette_sha256\":\"" +
           to_hex(sha256(palette, palette_bytes)) + "\"}\n";
}

std::string trace_end_line(const RunReport& report)
{
    const EndScreen& end = report.end_screen;
    const Sha256Digest text = sha256(end.text.data(), end.text.size());
    return "{\"end\":{\"frames\":" + std::to_string(report.frames_run) +
           ",\"video_mode\":" + std::to_string(end.video_mode) + ",\"cursor\":[" + std::to_string(end.cursor_row) +
           "," + std::to_string(end.cursor_column) + "],\"text_sha256\":\"" + to_hex(text) +
           "\",\"exit_code\":" + std::to_string(report.exit_code) + ",\"keys_left\":" +
           std::to_string(report.keys_left) + "}}\n";
}

std::string trace_stopped_line(uint64_t frames, bool frame_limit)
{
    return "{\"stopped\":{\"frames\":" + std::to_string(frames) + ",\"reason\":\"" +
           (frame_limit ? "max-frames" : "halted") + "\"}}\n";
}
