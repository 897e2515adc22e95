// The headless host: plays a run script (src/hosts/lab), runs as fast as
// the machine draws, and hands every frame to a sink, for the lab tool and
// the tests. It keeps nothing per frame, so a run's memory does not grow
// with its length.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/common/host.h"
#include "hosts/common/runner.h"
#include "hosts/lab/run_script.h"

class VirtualPc;

struct HeadlessRecord {
    RunReport report;  // outcome, end screen, keys left and frame counts
    std::vector<uint8_t> video_modes_set;  // mode bytes, in order
    uint64_t frames = 0;                   // the last frame uploaded within the limit
    uint64_t ctrl_alt_del_presses = 0;
};

class HeadlessHost : public Host {
public:
    // Called with the frame number (0: the start-up upload), the frame buffer
    // and the 768 palette bytes as each upload sent them.
    using FrameSink = std::function<void(uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette)>;

    explicit HeadlessHost(RunScript script) : script_(std::move(script)) {}
    void set_frame_sink(FrameSink sink) { sink_ = std::move(sink); }

    // Runs entry on the machine and returns what it showed.
    HeadlessRecord run(VirtualPc& pc, void (*entry)());

    void powered_on(VirtualPc& pc) override;
    void video_mode_set(VirtualPc& pc) override;
    bool paced() const override { return false; }
    bool show_frame(VirtualPc& pc) override;
    void program_terminated(VirtualPc& pc, uint8_t exit_code) override;

private:
    RunScript script_;
    ScriptPlayer player_{script_};
    FrameSink sink_;
    HeadlessRecord record_;
};
