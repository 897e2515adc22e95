// The last words of a program that ran the demo on a POSIX console.
#pragma once

#include <optional>
#include <string>

#include "hosts/common/text/end_screen_printer.h"
#include "hosts/common/runner.h"

// Called once, by the terminal's and the window's entry after run_host:
// the halt reason on stderr, or the end screen on stdout as it stays under
// the DOS prompt and then the stats line, if any, on stderr. Returns the
// exit status. give_up bounds the writes, as for write_all: a terminal that
// stopped reading. The end screen's colours are end_screen_mode's where
// given.
int finish_run(const RunReport& report, const std::string& stats_line, bool (*give_up)() = nullptr,
               std::optional<ColourMode> end_screen_mode = std::nullopt);
