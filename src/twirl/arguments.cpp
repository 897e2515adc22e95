#include "twirl/arguments.h"

#include <string_view>

#include "hosts/common/printable.h"

Arguments parse_arguments(int argc, const char* const* argv)
{
    Arguments parsed;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--windowed") {
            parsed.windowed = true;
        } else if (arg == "--terminal") {
            parsed.terminal = true;
        } else if (arg == "--stats") {
            parsed.stats = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            parsed.action = Arguments::Action::error;
            parsed.error = "twirl: unknown argument '" + printable(arg) + "' (try 'twirl --help')";
            return parsed;
        }
    }
    if (parsed.windowed && parsed.terminal) {
        parsed.action = Arguments::Action::error;
        parsed.error = "twirl: --windowed and --terminal cannot be used together";
    } else if (help) {
        parsed.action = Arguments::Action::help;
    } else if (version) {
        parsed.action = Arguments::Action::version;
    }
    return parsed;
}

std::string usage_text(bool has_window)
{
    const std::string where = has_window ? "Shows the twirl intro full-screen; Esc fades it out and ends it.\n"
                                           "With no display it runs in the terminal it was started from.\n"
                                         : "Shows the twirl intro in this terminal; Esc fades it out and ends it.\n"
                                           "This build has no window (it was built without SDL2): --windowed\n"
                                           "is refused and it always runs in the terminal.\n";
    return "Usage: twirl [--windowed | --terminal] [--stats]\n"
           "\n" +
           where +
           "\n"
           "  --windowed  in a window of its own, not the whole screen\n"
           "  --terminal  in the terminal, even when there is a display\n"
           "  --stats     report the frames shown and their rate on stderr\n"
           "  --help      show this text\n"
           "  --version   show the version\n";
}
