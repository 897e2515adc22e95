#include "hosts/headless/headless_host.h"

#include "platform/virtual_pc/virtual_pc.h"

namespace {

// 'a' pressed and released: a key typed before the program started.
constexpr uint8_t typed_ahead_bytes[] = {0x1E, 0x9E};

}  // namespace

void HeadlessScript::add_esc_at(uint64_t frame)
{
    add_bytes_at(frame, {0x01, 0x81});
}

void HeadlessScript::add_bytes_at(uint64_t frame, const std::vector<uint8_t>& bytes)
{
    auto& queued = keyboard_bytes[frame];
    queued.insert(queued.end(), bytes.begin(), bytes.end());
}

void HeadlessHost::send_bytes_for(VirtualPc& pc, uint64_t frame)
{
    const auto found = script_.keyboard_bytes.find(frame);
    if (found == script_.keyboard_bytes.end()) {
        return;
    }
    for (uint8_t byte : found->second) {
        pc.keyboard_send(byte);
    }
}

void HeadlessHost::powered_on(VirtualPc& pc)
{
    if (script_.typed_ahead) {
        for (uint8_t byte : typed_ahead_bytes) {
            pc.keyboard_send(byte);
        }
    }
}

void HeadlessHost::video_mode_set(VirtualPc& pc)
{
    record_.video_modes_set.push_back(pc.last_mode_byte());
}

bool HeadlessHost::show_frame(VirtualPc& pc)
{
    const uint64_t frame = pc.palette_uploads() - 1;
    if (frame > script_.max_frames) {
        pc.request_halt("the run did not end within " + std::to_string(script_.max_frames) + " frames");
        return false;
    }
    record_.frames = frame;
    if (sink_) {
        sink_(frame, pc.frame_buffer(), pc.last_palette_sent());
    }
    // The script's keys for this frame arrive before its key poll.
    send_bytes_for(pc, frame);
    return true;
}

void HeadlessHost::program_terminated(VirtualPc& pc, uint8_t)
{
    record_.keys_left = pc.bios_keys_waiting();
    record_.ctrl_alt_del_presses = pc.ctrl_alt_del_presses();
}

HeadlessRecord HeadlessHost::run(VirtualPc& pc, void (*entry)())
{
    record_ = HeadlessRecord();
    record_.report = run_host_on(pc, *this, entry);
    return record_;
}
