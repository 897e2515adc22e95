/*
 * Resets the static working storage, then runs demo_main on a new virtual PC through a headless
 * host with a capped frame limit. The logged run takes the same route, with a sink that collects
 * the uploads. Since the reset comes first, working storage set by a caller beforehand does not
 * survive into the run.
 */
#include "fresh_program.h"

#include <algorithm>
#include <memory>

#include "data/working_storage.h"
#include "demo/demo.h"
#include "keyboard/keyboard_filter.h"
#include "platform/virtual_pc/virtual_pc.h"

void fresh_program(uint8_t rotated_fill)
{
    for (uint8_t& byte : work_palette) {
        byte = 0;
    }
    fade_level = 0;
    key_count = 0;
    step_u = 0;
    step_v = 0;
    row_step_u = 0;
    row_step_v = 0;
    row_u = 0;
    row_v = 0;
    saved_keyboard_vector = FarPointer{0, 0};

    const FarBytes copy = rotated_texture();
    for (uint32_t offset = 0; offset < texture_bytes; ++offset) {
        copy.write(static_cast<uint16_t>(offset), rotated_fill);
    }
}

RunScript with_test_frame_limit(RunScript script)
{
    // Only ever lowers the limit: 50 stays 50, 5000 becomes 1000.
    script.max_frames = std::min(script.max_frames, test_frame_limit);
    return script;
}

HeadlessRecord run_fresh_program(const RunScript& script, HeadlessHost::FrameSink sink)
{
    fresh_program();
    auto pc = std::make_unique<VirtualPc>();
    HeadlessHost host(with_test_frame_limit(script));
    if (sink) {
        host.set_frame_sink(std::move(sink));
    }
    return host.run(*pc, demo_main);
}

LoggedRun run_fresh_program_logged(const RunScript& script)
{
    LoggedRun run;
    // Copies both buffers, so an entry keeps its bytes whatever later frames draw.
    run.record = run_fresh_program(script, [&run](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
        run.uploads.push_back({frame, std::string(reinterpret_cast<const char*>(frame_buffer), frame_buffer_bytes),
                               std::vector<uint8_t>(palette, palette + palette_bytes)});
    });
    return run;
}
