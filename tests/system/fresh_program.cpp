#include "fresh_program.h"

#include <algorithm>
#include <memory>

#include "data/working_storage.h"
#include "demo/demo.h"
#include "keyboard/keyboard_filter.h"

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

HeadlessScript with_test_frame_limit(HeadlessScript script)
{
    script.max_frames = std::min(script.max_frames, test_frame_limit);
    return script;
}

HeadlessRecord run_fresh_program(const HeadlessScript& script, HeadlessBackend::FrameSink sink)
{
    fresh_program();
    auto pc = std::make_unique<VirtualPc>();
    HeadlessBackend backend(with_test_frame_limit(script));
    if (sink) {
        backend.set_frame_sink(std::move(sink));
    }
    return backend.run(*pc, demo_main);
}
