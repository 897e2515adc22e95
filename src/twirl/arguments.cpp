/*
 * Turns the command line into an Arguments value and builds the help text. The error message and
 * the help both take their mode names from picture_modes(), so they follow that table. Parsing
 * stops at the first argument it cannot accept, while conflicts, help and version are settled
 * after the last one, so their order does not matter. Nothing is printed here: the caller acts on
 * the action and error fields.
 */
#include "twirl/arguments.h"

#include <string_view>

#include "hosts/common/text/printable.h"

namespace {

// The table's names, automatic first and the rest after it from the
// plainest: the table's order backwards.
std::string mode_names()
{
    std::string names;
    const auto modes = picture_modes();
    // Rows a, b, c give "c, b, a".
    for (auto row = modes.rbegin(); row != modes.rend(); ++row) {
        names += names.empty() ? "" : ", ";
        names += row->name;
    }
    return names;
}

// Each mode's name and help, the help's lines aligned after the names.
std::string mode_help()
{
    constexpr size_t name_column = 20;
    constexpr size_t help_column = 28;
    std::string text;
    for (const PictureModeRow& row : picture_modes()) {
        // The name stands only on the first line of its help. `line` is cleared after each line,
        // so the resize below then yields 28 spaces of indent. The resize would also cut a longer
        // line, so a name has 8 columns at most, or 7 to leave a gap. A row with empty help adds
        // no line at all.
        std::string line = std::string(name_column, ' ') + row.name;
        for (const char* help = row.help; *help;) {
            const char* end = help;
            while (*end && *end != '\n') {
                ++end;
            }
            line.resize(help_column, ' ');
            text += line + std::string(help, end) + "\n";
            line.clear();
            // Steps over a newline but stays on the terminating null, which ends the loop.
            help = *end ? end + 1 : end;
        }
    }
    return text;
}

}  // namespace

Arguments parse_arguments(int argc, const char* const* argv)
{
    Arguments parsed;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument, which is then refused as unknown.
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--windowed") {
            parsed.windowed = true;
        } else if (arg == "--terminal") {
            // Leaves terminal_mode alone, so a mode given by an earlier --terminal=MODE is kept.
            parsed.terminal = true;
        } else if (arg.starts_with("--terminal=")) {
            // 11 is the length of "--terminal=". When the option is repeated, the last mode
            // counts.
            const std::string_view mode = arg.substr(11);
            parsed.terminal = true;
            if (const PictureModeRow* row = find_picture_mode(mode)) {
                parsed.terminal_mode = row->mode;
            } else {
                parsed.action = Arguments::Action::error;
                parsed.error = "twirl: unknown terminal mode '" + printable(mode) + "' (it is one of " +
                               mode_names() + ")";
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
    // The conflict is tested first, so it is reported even when --help is given too. Help in turn
    // wins over version, and with none of these the action keeps its default.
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
    // Only this paragraph depends on the build; the option list is the same for both, so
    // --windowed is listed even where it is refused.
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
           "  --terminal=MODE   in the terminal, the picture shown as MODE:\n" +
           mode_help() +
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
