#include "hosts/common/runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

RunReport report_of(uint64_t run, uint64_t shown, double seconds, uint64_t late)
{
    RunReport report;
    report.terminated = true;
    report.frames_run = run;
    report.frames_shown = shown;
    report.seconds_shown = seconds;
    report.late_frames = late;
    return report;
}

const std::vector<std::string> terminal_figures = {"kitty", "33 skipped", "9876 B/frame", "80x24"};

TEST(StatsLine, NamesTheRunAndTheHostsFigures)
{
    const std::string line = stats_line(report_of(1233, 1200, 17.12, 2), terminal_figures);
    EXPECT_EQ(line.rfind("twirl: 1233 run, 1200 shown, 70.04/s, 2 late; kitty, 33 skipped, 9876 B/frame", 0), 0u)
        << line;
    EXPECT_EQ(stats_line(report_of(600, 600, 8.55, 0), {"opengl"}), "twirl: 600 run, 600 shown, 70.06/s, 0 late; opengl");
    EXPECT_EQ(stats_line(report_of(0, 0, 0, 0), {}), "twirl: 0 run, 0 shown, 0.00/s, 0 late");
}

// A line that wraps pushes the end screen's top rows off a 24-row terminal:
// whatever the figures, it stays one line within 79 columns, and what is
// left out is whole figures, the host's last first.
TEST(StatsLine, IsOneLineWithin79Columns)
{
    const uint64_t day = 6'055'430;  // frames in 24 hours at the VGA's rate
    const uint64_t most = ~uint64_t{0};
    struct Case {
        RunReport report;
        std::vector<std::string> figures;
        size_t figures_kept;
    };
    const std::vector<Case> cases = {
        {report_of(1233, 1200, 17.12, 0), terminal_figures, 3},
        {report_of(1233, 1200, 17.12, 0), {"blocks/24-bit+sync", "33 skipped", "9876 B/frame", "80x24"}, 2},
        {report_of(35000, 30000, 500, 120), {"sixel", "5000 skipped", "41234 B/frame", "266x100"}, 2},
        {report_of(day, day, 86400, day), {"blocks/256", "0 skipped", "123456 B/frame", "9999x9999"}, 0},
        {report_of(most, most, 1e300, most), terminal_figures, 0},
        {report_of(1, 1, 0, 0), {std::string(200, 'x'), "short"}, 0},
    };
    for (const Case& c : cases) {
        const std::string line = stats_line(c.report, c.figures);
        EXPECT_LE(line.size(), stats_line_columns) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.rfind("twirl: " + std::to_string(c.report.frames_run) + " run", 0), 0u) << line;
        size_t kept = 0;
        for (const std::string& figure : c.figures) {
            if (line.find(figure) == std::string::npos) {
                break;
            }
            ++kept;
        }
        EXPECT_GE(kept, c.figures_kept) << line;
        if (kept < c.figures.size() && line.find(" late") != std::string::npos) {
            // The first figure left out would not have fitted.
            EXPECT_GT(line.size() + 2 + c.figures[kept].size(), stats_line_columns) << line;
        }
    }
}

}  // namespace
