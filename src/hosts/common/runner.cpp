#include "hosts/common/runner.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "hosts/common/frame_pacer.h"
#include "platform/virtual_pc/machine_events.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

class Runner : public MachineEvents {
public:
    explicit Runner(Host& host) : host_(host) {}

    void powered_on(VirtualPc& pc) override { host_.powered_on(pc); }
    void video_mode_set(VirtualPc& pc) override { host_.video_mode_set(pc); }
    void palette_uploaded(VirtualPc& pc) override;
    bool wait_for_input(VirtualPc& pc) override;
    void program_terminated(VirtualPc& pc, uint8_t exit_code) override
    {
        report_.end_screen.capture(pc);
        report_.keys_left = pc.bios_keys_waiting();
        host_.program_terminated(pc, exit_code);
    }

    RunReport& report()
    {
        report_.late_frames = pacer_.restarts();
        return report_;
    }

private:
    bool stopping(VirtualPc& pc);
    void frame(VirtualPc& pc);
    bool wait(VirtualPc& pc);

    Host& host_;
    FramePacer pacer_;
    EscStop stop_;
    HostClock::time_point first_shown_{};
    RunReport report_;
};

// Begins the stop when one is asked for; true once it has begun.
bool Runner::stopping(VirtualPc& pc)
{
    if (!stop_.active() && host_.stop_requested()) {
        stop_.begin(pc);
    }
    return stop_.active();
}

// A host that fails (a write error, no memory) halts the machine with its
// reason: nothing may unwind through the system, which has no exceptions.
void Runner::palette_uploaded(VirtualPc& pc)
{
    try {
        frame(pc);
    } catch (const std::exception& error) {
        pc.request_halt(error.what());
    }
}

bool Runner::wait_for_input(VirtualPc& pc)
{
    try {
        return wait(pc);
    } catch (const std::exception& error) {
        pc.request_halt(error.what());
        return false;
    }
}

void Runner::frame(VirtualPc& pc)
{
    report_.frames_run = pc.palette_uploads() - 1;
    if (stopping(pc)) {
        stop_.frame_passed(pc);
        return;
    }
    const HostClock::time_point due = host_.paced() ? pacer_.schedule(HostClock::now()) : HostClock::now();
    host_.wait_until(pc, due);
    if (stopping(pc)) {
        return;
    }
    // The start-up screen is shown too, but it is not one of the frames run.
    if (host_.show_frame(pc) && report_.frames_run > 0) {
        const HostClock::time_point now = HostClock::now();
        if (report_.frames_shown++ == 0) {
            first_shown_ = now;
        }
        report_.seconds_shown = std::chrono::duration<double>(now - first_shown_).count();
    }
    // Keys typed while this frame was waiting and showing reach the program
    // before its next step.
    host_.poll_input(pc);
    stopping(pc);
}

bool Runner::wait(VirtualPc& pc)
{
    if (stop_.active()) {
        return false;  // the Esc it sent is all that will come
    }
    const bool fed = host_.wait_for_input(pc);
    return stopping(pc) || fed;
}

}  // namespace

RunReport run_host(Host& host, void (*entry)())
{
    auto pc = std::make_unique<VirtualPc>();
    return run_host_on(*pc, host, entry);
}

RunReport run_host_on(VirtualPc& pc, Host& host, void (*entry)())
{
    Runner runner(host);
    const VirtualPc::Outcome outcome = pc.run(runner, entry);
    host.close();
    RunReport& report = runner.report();
    report.terminated = outcome.terminated;
    report.exit_code = outcome.exit_code;
    report.halt_reason = outcome.halt_reason;
    return report;
}

std::string stats_line(const RunReport& report, const std::vector<std::string>& host_figures)
{
    const double rate = report.frames_shown > 1 && report.seconds_shown > 0
                            ? static_cast<double>(report.frames_shown - 1) / report.seconds_shown
                            : 0.0;
    char rate_text[48];
    std::snprintf(rate_text, sizeof rate_text, "%.2f/s", rate);
    std::vector<std::string> fields = {std::to_string(report.frames_run) + " run",
                                       std::to_string(report.frames_shown) + " shown", rate_text,
                                       std::to_string(report.late_frames) + " late"};
    const size_t own = fields.size();
    fields.insert(fields.end(), host_figures.begin(), host_figures.end());
    // Whole fields only, the host's last: a line that wraps pushes the end
    // screen's top rows off a 24-row terminal.
    std::string text = "twirl: " + fields[0];
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string next = (i == own ? "; " : ", ") + fields[i];
        if (text.size() + next.size() > stats_line_columns) {
            break;
        }
        text += next;
    }
    return text;
}
