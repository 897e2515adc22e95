/*
 * Runs the demo once on a headless host and keeps copies of the pixels and palette of the frames
 * inside a fixed window. A sink called by the host fills the list during the run. Later callers
 * share that list, so shared program state is reset only before the single run.
 */
#include "motion_frames.h"

#include <algorithm>
#include <memory>

#include "data/working_storage.h"
#include "demo/demo.h"
#include "hosts/headless/headless_host.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

constexpr uint64_t first_frame = 65;
// Both ends count: 576 - 65 + 1 is 512 frames.
constexpr uint64_t last_frame = 576;

std::vector<ShownFrame> run_once()
{
    // Other benchmarks run the program in this process too, some halted
    // part way: the storage that is zero at load is zeroed first.
    for (uint8_t& byte : work_palette) {
        byte = 0;
    }
    fade_level = 0;
    key_count = 0;

    std::vector<ShownFrame> frames;
    RunScript script;
    // Esc comes one frame after the window, so it cannot cut the window short.
    script.add_esc_at(last_frame + 1);
    HeadlessHost host(script);
    host.set_frame_sink([&](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
        if (frame < first_frame || frame > last_frame) {
            return;
        }
        ShownFrame shown;
        shown.pixels.assign(frame_buffer, frame_buffer + frame_buffer_bytes);
        std::copy(palette, palette + shown.dac.size(), shown.dac.begin());
        frames.push_back(std::move(shown));
    });
    auto pc = std::make_unique<VirtualPc>();
    host.run(*pc, demo_main);
    return frames;
}

}  // namespace

const std::vector<ShownFrame>& motion_cycle()
{
    // Initialised by the first call; the returned reference stays valid until the process exits.
    static const std::vector<ShownFrame> frames = run_once();
    return frames;
}
