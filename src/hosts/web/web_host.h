// The browser host: the virtual PC in a web page, compiled to WebAssembly.
// The frame loop runs as it does everywhere; once a frame the host yields to
// the browser (Asyncify unwinds the stack and rewinds it on wake-up), so the
// page draws, takes key events and stays responsive.
#pragma once

#include <stdint.h>

#include <string>

#include "hosts/common/host.h"
#include "hosts/common/runner.h"
#include "hosts/lab/run_script.h"

// How the page paces the frames, from its `pace` parameter.
enum class WebPacing : int {
    vga = 0,      // the VGA's 70.086 Hz grid; the display shows the newest frame
    monitor = 1,  // one frame for each frame the browser paints
    none = 2,     // as fast as it draws, for tests; shown about 60 times a second
};

class WebHost : public Host {
public:
    // Takes the options, keys and run script that the page handed over
    // before the run.
    WebHost();

    // A parameter of the page was bad: the page shows why, and the run does
    // not start.
    static bool script_refused();

    void powered_on(VirtualPc& pc) override;
    bool paced() const override { return pacing_ == WebPacing::vga; }
    void wait_until(VirtualPc& pc, HostClock::time_point due) override;
    bool show_frame(VirtualPc& pc) override;
    void poll_input(VirtualPc& pc) override;
    bool wait_for_input(VirtualPc& pc) override;

    // Hands the end of the run to the page: the end screen as text and
    // colours, the cursor and the exit code.
    void show_end(const RunReport& report);

private:
    void feed_keys(VirtualPc& pc);
    void trace(const std::string& line);

    WebPacing pacing_;
    bool trace_;
    bool show_next_ = true;  // unpaced: this frame is shown
    HostClock::time_point last_yield_{};
    uint64_t last_frame_ = 0;
    ScriptPlayer player_;
};
