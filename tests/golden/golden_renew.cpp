// Renews the golden traces on purpose, after a change that is meant to
// change what the program shows: runs each golden case on the headless host
// as twirl-render does, and writes its trace, the parameters of each frame
// of the cycle and each palette into the folder given. Every frame is
// checked against the renderer's independent model first, so the stored
// data draws exactly the pictures the traces name.
#include <cstdio>
#include <fstream>
#include <map>

#include "data/stored_data.h"
#include "demo/frame_loop.h"
#include "fresh_program.h"
#include "frame_model.h"
#include "golden.h"
#include "hosts/lab/sha256.h"
#include "hosts/lab/trace.h"
#include "platform/pc_types.h"

namespace {

// The motion of the frame loop: frame F draws with frame_index F mod 256,
// scroll scroll_step F, zoom cosine_table[frame_index] + zoom_centre, angle
// 2 frame_index + 1.
struct Motion {
    int16_t zoom;
    uint8_t angle;
    uint16_t scroll;
};

Motion motion_of(uint64_t frame)
{
    const uint8_t index = static_cast<uint8_t>(frame);
    return {static_cast<int16_t>(cosine_table[index] + zoom_centre), static_cast<uint8_t>(2u * index + 1u),
            static_cast<uint16_t>(scroll_step * frame)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: twirl_golden_renew FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    const ModelSources sources = stored_sources();
    std::map<std::string, std::string> cycle;     // frame hash -> its line's rest
    std::map<std::string, std::string> palettes;  // palette hash -> hex bytes
    std::string failure;
    for (const GoldenCase& c : golden_cases()) {
        std::string trace;
        const HeadlessRecord record = run_fresh_program(
            golden_script(c), [&](uint64_t frame, const uint8_t* pixels, const uint8_t* palette) {
                trace += trace_upload_line(frame, pixels, palette);
                const std::string frame_hash = to_hex(sha256(pixels, frame_buffer_bytes));
                const std::string palette_hash = to_hex(sha256(palette, palette_bytes));
                if (!palettes.count(palette_hash)) {
                    std::string hex;
                    char two[3];
                    for (size_t i = 0; i < palette_bytes; ++i) {
                        std::snprintf(two, sizeof two, "%02x", palette[i]);
                        hex += two;
                    }
                    palettes[palette_hash] = hex;
                }
                if (cycle.count(frame_hash)) {
                    return;
                }
                if (frame == 0) {
                    const std::vector<uint8_t> blank(frame_buffer_bytes, 0);
                    if (!std::equal(blank.begin(), blank.end(), pixels)) {
                        failure = "the start-up frame is not a cleared screen";
                    }
                    cycle[frame_hash] = "blank";
                    return;
                }
                const Motion m = motion_of(frame);
                if (model_frame(m.zoom, m.angle, m.scroll, m.scroll, sources) !=
                    std::vector<uint8_t>(pixels, pixels + frame_buffer_bytes)) {
                    failure = c.name + ": frame " + std::to_string(frame) + " is not the model's picture";
                }
                cycle[frame_hash] = std::to_string(m.zoom) + " " + std::to_string(m.angle) + " " +
                                    std::to_string(m.scroll) + " " + std::to_string(m.scroll);
            });
        if (!record.report.terminated) {
            failure = c.name + ": " + record.report.halt_reason;
        }
        if (!failure.empty()) {
            std::fprintf(stderr, "twirl_golden_renew: %s; nothing renewed\n", failure.c_str());
            return 1;
        }
        trace += trace_end_line(record.report);
        std::ofstream(out + "/" + c.name + ".jsonl", std::ios::binary) << trace;
    }
    std::ofstream frames(out + "/cycle.txt", std::ios::binary);
    frames << "# frame_sha256, then blank or the zoom, angle, u and v it is drawn with\n";
    for (const auto& [hash, rest] : cycle) {
        frames << hash << ' ' << rest << '\n';
    }
    std::ofstream colours(out + "/palettes.txt", std::ios::binary);
    colours << "# palette_sha256, then its 768 bytes in hex\n";
    for (const auto& [hash, hex] : palettes) {
        colours << hash << ' ' << hex << '\n';
    }
    std::printf("renewed %zu traces, %zu frames, %zu palettes in %s\n", golden_cases().size(), cycle.size(),
                palettes.size(), out.c_str());
    return 0;
}
