// twirl-render's exit statuses, besides the program's own exit code.
#pragma once

constexpr int exit_failure = 1;      // an output could not be written, or the machine stopped
constexpr int exit_usage = 2;        // bad arguments, or an output refused before any work
constexpr int exit_frame_limit = 3;  // the run did not end within --max-frames
