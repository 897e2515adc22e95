#include "motion_frames.h"

#include <algorithm>
#include <memory>

#include "demo/demo.h"
#include "platform/headless/headless_backend.h"

namespace {

constexpr uint64_t first_frame = 65;
constexpr uint64_t last_frame = 576;

std::vector<ShownFrame> run_once()
{
    std::vector<ShownFrame> frames;
    HeadlessScript script;
    script.add_esc_at(last_frame + 1);
    HeadlessBackend backend(script);
    backend.set_frame_sink([&](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
        if (frame < first_frame || frame > last_frame) {
            return;
        }
        ShownFrame shown;
        shown.pixels.assign(frame_buffer, frame_buffer + frame_buffer_bytes);
        std::copy(palette, palette + shown.dac.size(), shown.dac.begin());
        frames.push_back(std::move(shown));
    });
    auto pc = std::make_unique<VirtualPc>();
    backend.run(*pc, demo_main);
    return frames;
}

}  // namespace

const std::vector<ShownFrame>& motion_cycle()
{
    // demo_main runs on the program's load-time storage: once per process.
    static const std::vector<ShownFrame> frames = run_once();
    return frames;
}
