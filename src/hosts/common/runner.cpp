#include "hosts/common/runner.h"

#include <memory>

#include "platform/backend.h"
#include "platform/frame_pacer.h"
#include "platform/virtual_pc.h"

namespace {

// The machine's moments, turned into the host's hooks.
class HostBackend : public Backend {
public:
    explicit HostBackend(Host& host) : host_(host) {}

    void powered_on(VirtualPc& pc) override { host_.powered_on(pc); }
    void video_mode_set(VirtualPc& pc) override { host_.video_mode_set(pc); }
    void palette_uploaded(VirtualPc& pc) override;
    bool wait_for_input(VirtualPc& pc) override;
    void program_terminated(VirtualPc& pc, uint8_t) override { report_.end_screen.capture(pc); }

    RunReport& report()
    {
        report_.seconds_shown = std::chrono::duration<double>(last_shown_ - first_shown_).count();
        return report_;
    }

private:
    void check_stop(VirtualPc& pc)
    {
        if (!stop_.active() && host_.stop_requested()) {
            stop_.begin(pc);
        }
    }

    Host& host_;
    FramePacer pacer_;
    EscStop stop_;
    RunReport report_;
    HostClock::time_point first_shown_{};
    HostClock::time_point last_shown_{};
};

void HostBackend::palette_uploaded(VirtualPc& pc)
{
    ++report_.frames_run;
    check_stop(pc);
    if (stop_.active()) {
        // The fade-out after a stop runs unshown and unpaced.
        stop_.frame_passed(pc);
        return;
    }
    const HostClock::time_point now = HostClock::now();
    const HostClock::time_point due = host_.paced() ? pacer_.schedule(now) : now;
    host_.wait_until(pc, due);
    if (host_.show_frame(pc)) {
        last_shown_ = HostClock::now();
        if (report_.frames_shown++ == 0) {
            first_shown_ = last_shown_;
        }
        if (host_.paced() && last_shown_ - due > FramePacer::period()) {
            ++report_.late_frames;
        }
    }
    host_.poll_input(pc);
    check_stop(pc);
}

bool HostBackend::wait_for_input(VirtualPc& pc)
{
    if (stop_.active()) {
        return false;  // the Esc it sent is all that will come
    }
    check_stop(pc);
    return stop_.active() || host_.wait_for_input(pc);
}

}  // namespace

RunReport run_host(Host& host, void (*entry)())
{
    auto pc = std::make_unique<VirtualPc>();
    HostBackend backend(host);
    const VirtualPc::Outcome outcome = pc->run(backend, entry);
    host.close();
    RunReport& report = backend.report();
    report.terminated = outcome.terminated;
    report.exit_code = outcome.exit_code;
    report.halt_reason = outcome.halt_reason;
    return report;
}
