/*
 * Plays a script of keyboard bytes into the virtual PC and records what the machine shows. A run
 * starts with an empty record and passes this object to the machine, whose callbacks fill that
 * record. Each palette upload acts as the frame clock: the frame is hashed and stored first, then
 * the bytes scripted for it are sent. The finished record can be turned into JSON lines for
 * comparison.
 */
#include "platform/headless/headless_backend.h"


namespace {

// 'a' pressed and released: a key typed before the program started.
constexpr uint8_t typed_ahead_bytes[] = {0x1E, 0x9E};

}  // namespace

void HeadlessScript::add_esc_at(uint64_t frame)
{
    // In scan code set 1, 01h is Esc pressed and 81h, the same code with bit 7 set, is its
    // release.
    add_bytes_at(frame, {0x01, 0x81});
}

void HeadlessScript::add_bytes_at(uint64_t frame, const std::vector<uint8_t>& bytes)
{
    // A frame not yet in the map gets an empty list here, so repeated calls for one frame append
    // in call order.
    auto& queued = keyboard_bytes[frame];
    queued.insert(queued.end(), bytes.begin(), bytes.end());
}

void HeadlessBackend::send_bytes_for(VirtualPc& pc, uint64_t frame)
{
    // A lookup with find leaves the script unchanged for frames without bytes.
    const auto found = script_.keyboard_bytes.find(frame);
    if (found == script_.keyboard_bytes.end()) {
        return;
    }
    for (uint8_t byte : found->second) {
        pc.keyboard_send(byte);
    }
}

void HeadlessBackend::powered_on(VirtualPc& pc)
{
    if (script_.typed_ahead) {
        for (uint8_t byte : typed_ahead_bytes) {
            pc.keyboard_send(byte);
        }
    }
}

void HeadlessBackend::video_mode_set(VirtualPc& pc)
{
    record_.video_modes_set.push_back(pc.last_mode_byte());
}

void HeadlessBackend::palette_uploaded(VirtualPc& pc)
{
    // The count already includes this upload, so the start-up upload (count 1) is frame 0.
    const uint64_t frame = pc.palette_uploads() - 1;
    // Frame max_frames itself is still recorded. With a limit of 100, upload 102 is frame 101: it
    // asks for the halt and is neither stored, passed to the sink nor given keys.
    if (frame > script_.max_frames) {
        pc.request_halt("the run did not end within " + std::to_string(script_.max_frames) + " frames");
        return;
    }
    PaletteUpload upload;
    upload.frame = frame;
    upload.frame_sha256 = sha256(pc.frame_buffer(), frame_buffer_bytes);
    upload.palette.assign(pc.last_palette_sent(), pc.last_palette_sent() + palette_bytes);
    record_.uploads.push_back(std::move(upload));
    record_.frames = frame;
    if (sink_) {
        sink_(frame, pc.frame_buffer(), pc.last_palette_sent());
    }
    send_bytes_for(pc, frame);
}

void HeadlessBackend::program_terminated(VirtualPc& pc, uint8_t)
{
    record_.final_video_mode = pc.video_mode();
    record_.cursor_row = pc.cursor_row();
    record_.cursor_column = pc.cursor_column();
    record_.text_screen.assign(pc.text_memory(), pc.text_memory() + text_screen_bytes);
    record_.keys_left = pc.bios_keys_waiting();
    record_.ctrl_alt_del_presses = pc.ctrl_alt_del_presses();
}

HeadlessRecord HeadlessBackend::run(VirtualPc& pc, void (*entry)())
{
    // Without this, a second run would append its uploads to those of the first; the script and
    // the sink stay as set.
    record_ = HeadlessRecord();
    record_.outcome = pc.run(*this, entry);
    return record_;
}

std::string trace_lines(const HeadlessRecord& record)
{
    std::string out;
    for (const PaletteUpload& upload : record.uploads) {
        // The values are numbers and hex digests, so nothing needs JSON escaping. The frame was
        // hashed during the run, the palette is hashed only here.
        out += "{\"frame\":" + std::to_string(upload.frame) + ",\"frame_sha256\":\"" + to_hex(upload.frame_sha256) +
               "\",\"palette_sha256\":\"" + to_hex(sha256(upload.palette.data(), upload.palette.size())) + "\"}\n";
    }
    const Sha256Digest text = sha256(record.text_screen.data(), record.text_screen.size());
    out += "{\"end\":{\"frames\":" + std::to_string(record.frames) +
           ",\"video_mode\":" + std::to_string(record.final_video_mode) + ",\"cursor\":[" +
           std::to_string(record.cursor_row) + "," + std::to_string(record.cursor_column) +
           "],\"text_sha256\":\"" + to_hex(text) + "\",\"exit_code\":" + std::to_string(record.outcome.exit_code) +
           ",\"keys_left\":" + std::to_string(record.keys_left) + "}}\n";
    return out;
}
