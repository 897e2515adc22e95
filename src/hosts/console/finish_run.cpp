#include "hosts/console/finish_run.h"

#include <unistd.h>

#include <cstdio>

#include "hosts/console/end_screen_output.h"
#include "hosts/console/fd_write.h"

int finish_run(const RunReport& report, const std::string& stats_line, bool (*give_up)(),
               std::optional<ColourMode> end_screen_mode)
{
    if (!report.terminated) {
        std::fprintf(stderr, "twirl: the machine stopped: %s\n", report.halt_reason.c_str());
        return 1;
    }
    std::fflush(stdout);
    print_end_screen(report.end_screen, STDOUT_FILENO, give_up, end_screen_mode, stats_line.empty() ? 0 : 1);
    if (!stats_line.empty()) {
        write_all(STDERR_FILENO, stats_line + "\n", give_up);
    }
    return report.exit_code;
}
