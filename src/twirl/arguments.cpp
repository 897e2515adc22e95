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
        } else if (arg.starts_with("--terminal=")) {
            const std::string_view mode = arg.substr(11);
            parsed.terminal = true;
            if (mode == "auto") {
                parsed.terminal_mode = Arguments::TerminalMode::automatic;
            } else if (mode == "blocks") {
                parsed.terminal_mode = Arguments::TerminalMode::blocks;
            } else if (mode == "sixel") {
                parsed.terminal_mode = Arguments::TerminalMode::sixel;
            } else if (mode == "kitty") {
                parsed.terminal_mode = Arguments::TerminalMode::kitty;
            } else {
                parsed.action = Arguments::Action::error;
                parsed.error = "twirl: unknown terminal mode '" + printable(mode) +
                               "' (it is one of auto, blocks, sixel, kitty)";
                return parsed;
            }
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
    return "Usage: twirl [--windowed | --terminal[=MODE]] [--stats]\n"
           "\n" +
           where +
           "\n"
           "  --windowed        in a window of its own, not the whole screen\n"
           "  --terminal        in the terminal, even when there is a display\n"
           "  --terminal=MODE   in the terminal, the picture shown as MODE:\n"
           "                    kitty   kitty graphics images, pixel for pixel\n"
           "                    sixel   sixel images, the frame's own palette\n"
           "                    blocks  half-block characters, two pixels a cell\n"
           "                    auto    (the default) twirl asks the terminal and\n"
           "                            takes kitty, then sixel, where it answers\n"
           "                            that it shows them, else blocks; always\n"
           "                            blocks inside tmux or screen, and for a\n"
           "                            terminal that does not answer\n"
           "  --stats           report the frames shown and their rate on stderr\n"
           "  --help            show this text\n"
           "  --version         show the version\n"
           "\n"
           "Exit status: 0 when the intro ends, as it always does on DOS; 2 for an\n"
           "unknown or conflicting option, for --windowed where no display can be\n"
           "opened, or when there is neither a display nor a terminal that can show\n"
           "the intro; 1 when the run fails, or when --help or --version cannot be\n"
           "written.\n";
}
