// The twirl program's command line. The system takes none; these are the
// host's conveniences, none of which changes what the system does.
#pragma once

#include <string>

#include "hosts/terminal/picture/picture_modes.h"

struct Arguments {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    bool windowed = false;  // a window instead of the whole screen
    bool terminal = false;  // the terminal even when there is a display
    // How the terminal shows the picture: chosen from its answers, or forced.
    PictureMode terminal_mode = PictureMode::automatic;
    bool stats = false;     // the presentation rate on stderr at the end
    std::string error;      // one line, for Action::error
};

Arguments parse_arguments(int argc, const char* const* argv);

// The --help text, several lines, for a build with or without a window.
std::string usage_text(bool has_window);
