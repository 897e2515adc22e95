#include "hosts/headless/headless_host.h"

#include "platform/virtual_pc/virtual_pc.h"

void HeadlessHost::powered_on(VirtualPc& pc)
{
    player_.powered_on(pc);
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
    player_.frame_uploaded(pc, frame);
    return true;
}

void HeadlessHost::program_terminated(VirtualPc& pc, uint8_t)
{
    record_.ctrl_alt_del_presses = pc.ctrl_alt_del_presses();
}

HeadlessRecord HeadlessHost::run(VirtualPc& pc, void (*entry)())
{
    record_ = HeadlessRecord();
    record_.report = run_host_on(pc, *this, entry);
    return record_;
}
