/*
 * Turns the command line into a Command or one line of error text, and holds the help text. The
 * first word picks a subcommand, whose parser pulls the remaining words from one shared reader and
 * offers them to the option groups it has in common with other subcommands before trying its own.
 * Checks that involve several options wait until all words are read, because options may come in
 * any order. Reader and parsers write to the same error string, which must be empty at the start.
 */
#include "arguments.h"

#include "hosts/common/text/printable.h"
#include "watched_run.h"

namespace {

// The default recording in the frame loop's own figures, and its length at
// the VGA's rate, to a tenth of a second.
std::string watched_run_text()
{
    // The figures come from the constants that parse_record uses for its default, so the help
    // follows when they change. The length is kept in tenths: 305 would print as 30.5.
    return "the demo as a person watches it: the " + std::to_string(unsigned{fade_frames}) +
           "-frame fade-in, one whole " + std::to_string(motion_cycle_frames) +
           "-frame\ncycle at full brightness (Esc at frame " + std::to_string(watched_esc_frame) +
           "), the fade-out and the end:\n" + std::to_string(watched_frames) + " frames, " +
           std::to_string(watched_tenths / 10) + "." + std::to_string(watched_tenths % 10) +
           " s. Longer recordings are asked for with --esc-at or\n--max-frames.\n";
}

}  // namespace

std::string usage_text()
{
    // The first literal is wrapped in a std::string so that + can join the generated text to it.
    // That text finishes the sentence "it records", so the two must still read as one. The limits
    // quoted here, such as 1 to 4 for --scale, are typed by hand and have to change together with
    // the constants and ranges in the parsers.
    return std::string(
    "usage: twirl-render frame --zoom Z --angle A --u U --v V\n"
    "                          [--scale K | --square-pixels] -o FILE.raw|FILE.png\n"
    "       twirl-render run [--esc-at N]... [--scancodes N:HH[,HH...]]... [--typed-ahead]\n"
    "                        [--max-frames N] [--trace FILE] [--frames-dir DIR]\n"
    "       twirl-render record [--esc-at N]... [--scancodes N:HH[,HH...]]... [--typed-ahead]\n"
    "                        [--max-frames N] [--from N] [--frame N] [--lossless]\n"
    "                        [--stall-seconds S] [--scale K] [--square-pixels]\n"
    "                        -o FILE.gif|FILE.mp4|FILE.webm|FILE.png\n"
    "       twirl-render --help | --version\n"
    "Numbers are decimal or 0x-hex. Z -32768..32767, A 0..255, U and V 0..65535.\n"
    "--max-frames is 100000 unless given (record: see below).\n"
    "--trace - is standard output. A device or FIFO is written in place. A run\n"
    "stopped at --max-frames (status 3) keeps its trace, its last line\n"
    "{\"stopped\":{\"frames\":N,\"reason\":\"max-frames\"}}. --frames-dir writes each\n"
    "frame as the 320x200 frame buffer holds it.\n"
    "\n"
    "record runs the system as run does and records the frames it shows (frame 1,\n"
    "or --from N, on; a run still going at --max-frames is recorded up to there),\n"
    "in the colours of the palette each frame was shown with. With no --esc-at,\n"
    "no Esc (01) in --scancodes, no --typed-ahead and no --max-frames, it records\n") + watched_run_text() +
"  .gif   the frame on screen at every 1/50 s (2 cs a frame, the shortest delay\n"
    "         browsers keep), so it plays at the demo's 70.086 Hz speed and lasts as\n"
    "         long as the run, to within 10 ms; exact colours; it loops forever.\n"
    "  .mp4   every frame at exactly 125875/1796 (70.086) frames a second: H.264,\n"
    "         4:2:0, index at the front, capped at 2.4 Mbit/s for 640x480 (9 MB for\n"
    "         30 s) and in proportion for larger pictures. --lossless: exact RGB\n"
    "         (libx264rgb), about 30 times larger.\n"
    "  .webm  the same in VP9 4:2:0, or exact RGB with --lossless; at most\n"
    "         17,280,000 pixels, the area of 4800x3600: up to --scale 3, or\n"
    "         --square-pixels --scale 16 (5120x3200).\n"
    "         Video needs the ffmpeg program.\n"
    "  .png   the one frame given by --frame N (at most --max-frames).\n"
    "Every picture, frame's PNG too, is 4:3 as a VGA monitor shows mode 13h, 640x480\n"
    "(each pixel 2 across, its rows shown 2 or 3 times). --scale K (1 to 4) makes it\n"
    "1600K x 1200K, each pixel exactly 5K by 6K. --square-pixels gives the raw\n"
    "320x200, and with it --scale K is K by K (1 to 20).\n"
    "Peak memory, twirl-render and ffmpeg together, in MiB for sharing / --lossless\n"
    "(the same for any length; measured on 15 processors):\n"
    "  picture     .mp4          .webm\n"
    "  640x480      190 / 200     210 / 250\n"
    "  1600x1200    720 / 790     410 / 570\n"
    "  3200x2400    880 / 1020    750 / 960\n"
    "  4800x3600    660 / 860    1430 / 1760\n"
    "  6400x4800   1030 / 1400   refused: more than 2 GiB\n"
    "  .gif under 10, .png under 100 at any size.\n"
    "A progress bar is shown on stderr when it is a terminal, fitted to its width;\n"
    "elsewhere one line every 5 seconds. An ffmpeg that takes no frame, writes\n"
    "nothing and uses no processor time for --stall-seconds S (default 30) is\n"
    "ended, and so is the recording.\n"
    "\n"
    "Exit status: 0 when the run ends, with the output written (run: the program's\n"
    "own exit code, 0); 1 when an output cannot be written during the run, ffmpeg\n"
    "fails or stalls, memory runs out or the machine stops; 2 for bad arguments,\n"
    "or an output refused before any work (a folder, a missing or read-only\n"
    "folder, a read-only file, a name too long, a WebM too large, a run that ends\n"
    "before the frame asked for); 3 when a run does not end within --max-frames.\n"
    "\n"
    "Every error is one line on stderr.\n";
}

namespace {

// The bound for --frame and --from is the script's own limit, so the two cannot drift apart.
constexpr int64_t max_frame_number = max_script_frame;
constexpr int64_t max_vga_scale = 4;      // 6400x4800
constexpr int64_t max_square_scale = 20;  // 6400x4000
// One day.
constexpr int64_t max_stall_seconds = 86400;

bool ends_with(const std::string& text, const std::string& suffix)
{
    // The size test must come first, or the subtraction would wrap for a text shorter than the
    // suffix. The comparison is case-sensitive: "a.PNG" does not end in ".png".
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads the value that follows an option.
class ArgumentReader {
public:
    // Both arguments are kept as references, so they must outlive the reader.
    ArgumentReader(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {}

    bool done() const { return next_ >= args_.size(); }
    // Does not check the end; call it when done() is false.
    const std::string& take() { return args_[next_++]; }

    // The next word is the value whatever it looks like, so a negative number such as --zoom -300
    // needs no special form. When there is no next word, the error is set and nothing is returned.
    std::optional<std::string> value_of(const std::string& option)
    {
        if (done()) {
            error_ = "option " + option + " needs a value";
            return std::nullopt;
        }
        return take();
    }

    std::optional<int64_t> number_of(const std::string& option, int64_t low, int64_t high)
    {
        const auto text = value_of(option);
        if (!text) {
            return std::nullopt;
        }
        const auto number = parse_number(*text, low, high);
        // Nothing is returned both for a missing value and for a bad one, and in both cases the
        // error is set. The callers rely on that and add no message of their own.
        if (!number) {
            error_ = number_error("option " + option, low, high, *text);
        }
        return number;
    }

    // Word 0 is the subcommand, which parse_arguments has already looked at.
    void skip_subcommand() { next_ = 1; }

private:
    const std::vector<std::string>& args_;
    std::string& error_;
    size_t next_ = 0;
};

// The answer of an option group. After taken, the option and its value are used up. After
// not_mine, nothing more was read, so the caller can offer the same option elsewhere. After
// failed, the error is already set and parsing stops.
enum class Parsed { taken, not_mine, failed };

// --scale and --square-pixels, which frame (for a .png) and record take
// alike; the scale's range depends on --square-pixels, which may come after
// it, so it is checked once all options are read.
struct PictureOptions {
    // Kept as text until scale() judges it, so "--scale 12 --square-pixels" is accepted in either
    // order. A second --scale replaces the first.
    std::optional<std::string> scale_text;
    bool square_pixels = false;

    Parsed parse(ArgumentReader& reader, const std::string& option)
    {
        if (option == "--square-pixels") {
            square_pixels = true;
            return Parsed::taken;
        }
        if (option != "--scale") {
            return Parsed::not_mine;
        }
        scale_text = reader.value_of(option);
        return scale_text ? Parsed::taken : Parsed::failed;
    }

    // The scale, 0 when not given; nothing, with the error set, when it is
    // out of range.
    std::optional<uint32_t> scale(std::string& error) const
    {
        if (!scale_text) {
            // The accepted range starts at 1, so 0 cannot be asked for and clearly means that no
            // scale was given.
            return 0u;
        }
        // A scale of 5 is accepted with --square-pixels, where the limit is 20, and refused
        // without it, where the limit is 4.
        const int64_t high = square_pixels ? max_square_scale : max_vga_scale;
        const auto number = parse_number(*scale_text, 1, high);
        if (!number) {
            error = std::string("option --scale takes a number from 1 to ") + std::to_string(high) +
                    (square_pixels ? " with --square-pixels (K by K pixels a pixel)"
                                   : " (1600K x 1200K, 5K by 6K pixels a pixel)") +
                    ", not '" + printable(*scale_text) + "'";
            return std::nullopt;
        }
        return static_cast<uint32_t>(*number);
    }
};

bool parse_frame(ArgumentReader& reader, FrameCommand& frame, std::string& error)
{
    // All five options are required, and seen[i] belongs to names[i]. Flags are needed because 0
    // is a valid zoom, angle, u or v, so the values cannot show whether they were given.
    bool seen[5] = {};
    const char* const names[5] = {"--zoom", "--angle", "--u", "--v", "-o"};
    PictureOptions picture;
    while (!reader.done()) {
        const std::string option = reader.take();
        std::optional<int64_t> number;
        // The shared picture options get the first look; what they do not know falls through to
        // the tests below.
        const Parsed parsed = picture.parse(reader, option);
        if (parsed == Parsed::failed) {
            return false;
        }
        if (parsed == Parsed::taken) {
            continue;
        }
        // The value is read inside the condition. When it is missing or bad, number stays empty,
        // the later names do not match either, and control ends in the last else with the error
        // already set.
        if (option == "--zoom" && (number = reader.number_of(option, -32768, 32767))) {
            // The casts in this chain lose nothing, because the range given to number_of is that
            // of the field's type.
            frame.zoom = static_cast<int16_t>(*number);
            seen[0] = true;
        } else if (option == "--angle" && (number = reader.number_of(option, 0, 255))) {
            frame.angle = static_cast<uint8_t>(*number);
            seen[1] = true;
        } else if (option == "--u" && (number = reader.number_of(option, 0, 65535))) {
            frame.u = static_cast<uint16_t>(*number);
            seen[2] = true;
        } else if (option == "--v" && (number = reader.number_of(option, 0, 65535))) {
            frame.v = static_cast<uint16_t>(*number);
            seen[3] = true;
        } else if (option == "-o") {
            const auto value = reader.value_of(option);
            if (!value) {
                return false;
            }
            frame.output = *value;
            seen[4] = true;
        } else {
            // An error already present comes from a known option with a bad value and is kept. An
            // empty one means that no name matched. This is why the string must arrive empty.
            if (error.empty()) {
                error = "unknown option '" + printable(option) + "' for frame";
            }
            return false;
        }
    }
    // Names the first missing option in the order of the list, not all of them.
    for (size_t i = 0; i < 5; ++i) {
        if (!seen[i]) {
            error = std::string("frame needs ") + names[i];
            return false;
        }
    }
    if (!ends_with(frame.output, ".raw") && !ends_with(frame.output, ".png")) {
        error = "output file '" + printable(frame.output) + "' must end in .raw or .png";
        return false;
    }
    // Read after the loop, once --square-pixels is settled. A scale out of range is reported
    // before the complaint that a .raw takes none.
    const auto scale = picture.scale(error);
    if (!scale) {
        return false;
    }
    // Tests whether the options were given rather than their values, so even --scale 1 is refused
    // for a .raw.
    if ((picture.scale_text || picture.square_pixels) && !ends_with(frame.output, ".png")) {
        error = "--scale and --square-pixels are for a .png; a .raw holds the frame's palette indices";
        return false;
    }
    frame.scale = *scale;
    frame.square_pixels = picture.square_pixels;
    return true;
}

// The options that script a run, shared by run and record.
Parsed parse_script_option(ArgumentReader& reader, const std::string& option, RunScript& script,
                           std::string& error)
{
    // The three options with a value fetch it in one place, and then the one matching reader runs.
    // Its false becomes Parsed::failed and the callers print no message of their own, so a reader
    // that fails must have set the error.
    if (option == "--esc-at" || option == "--scancodes" || option == "--max-frames") {
        const auto value = reader.value_of(option);
        if (!value) {
            return Parsed::failed;
        }
        const std::string name = "option " + option;
        const bool read = option == "--esc-at"     ? read_esc_at(name, *value, script, error)
                          : option == "--scancodes" ? read_scancodes(name, *value, script, error)
                                                    : read_max_frames(name, *value, script, error);
        if (!read) {
            return Parsed::failed;
        }
    } else if (option == "--typed-ahead") {
        script.typed_ahead = true;
    } else {
        // Returned before a value is taken, so the next parser can still read it.
        return Parsed::not_mine;
    }
    return Parsed::taken;
}

// Nothing is required: a bare "run" is valid and leaves the command as it was constructed. A
// repeated --trace or --frames-dir replaces the earlier path.
bool parse_run(ArgumentReader& reader, RunCommand& run, std::string& error)
{
    while (!reader.done()) {
        const std::string option = reader.take();
        const Parsed parsed = parse_script_option(reader, option, run.script, error);
        if (parsed == Parsed::failed) {
            return false;
        }
        if (parsed == Parsed::taken) {
            continue;
        }
        if (option == "--trace" || option == "--frames-dir") {
            const auto value = reader.value_of(option);
            if (!value) {
                return false;
            }
            // A word can be present and still empty, as in --trace "" from a shell. value_of
            // accepts that, so it is refused here.
            if (value->empty()) {
                error = "option " + option + " needs a non-empty path";
                return false;
            }
            (option == "--trace" ? run.trace : run.frames_dir) = *value;
        } else {
            error = "unknown option '" + printable(option) + "' for run";
            return false;
        }
    }
    return true;
}

// Works in three stages: read all options, check them against the output's extension and each
// other, then fill in the default stop and the picture size. The extension is checked early
// because the later rules depend on it.
bool parse_record(ArgumentReader& reader, RecordCommand& record, std::string& error)
{
    PictureOptions picture;
    bool from_given = false;
    bool stop_given = false;
    bool stall_given = false;
    while (!reader.done()) {
        const std::string option = reader.take();
        // Noted before parsing, because the script parser takes these options and the loop then
        // moves on. --scancodes is left out on purpose: its codes may or may not hold an Esc,
        // which first_esc_frame decides after the loop.
        stop_given = stop_given || option == "--esc-at" || option == "--max-frames" || option == "--typed-ahead";
        Parsed parsed = parse_script_option(reader, option, record.script, error);
        // The picture options are asked when the script options did not know the word. A failure
        // in either group reaches the same return below.
        if (parsed == Parsed::not_mine) {
            parsed = picture.parse(reader, option);
        }
        if (parsed == Parsed::failed) {
            return false;
        }
        if (parsed == Parsed::taken) {
            continue;
        }
        std::optional<int64_t> number;
        if (option == "--frame") {
            // number_of has set the error when it returns nothing, so returning false is enough.
            if (!(number = reader.number_of(option, 1, max_frame_number))) {
                return false;
            }
            // The range starts at 1, which leaves 0 to mean "not given" in the checks below.
            record.frame = static_cast<uint64_t>(*number);
        } else if (option == "--from") {
            if (!(number = reader.number_of(option, 1, max_frame_number))) {
                return false;
            }
            record.from = static_cast<uint64_t>(*number);
            // A flag, not the value, records that the option was used, so even an explicit --from
            // 1 is refused for a .png.
            from_given = true;
        } else if (option == "--stall-seconds") {
            if (!(number = reader.number_of(option, 1, max_stall_seconds))) {
                return false;
            }
            record.stall_seconds = static_cast<uint32_t>(*number);
            stall_given = true;
        } else if (option == "--lossless") {
            record.lossless = true;
        } else if (option == "-o") {
            const auto value = reader.value_of(option);
            if (!value) {
                return false;
            }
            record.output = *value;
        } else {
            error = "unknown option '" + printable(option) + "' for record";
            return false;
        }
    }
    // Catches both a missing -o and one with an empty value.
    if (record.output.empty()) {
        error = "record needs -o FILE.gif, FILE.mp4, FILE.webm or FILE.png";
        return false;
    }
    const bool png = ends_with(record.output, ".png");
    if (!png && !ends_with(record.output, ".gif") && !ends_with(record.output, ".mp4") &&
        !ends_with(record.output, ".webm")) {
        error = "output file '" + printable(record.output) + "' must end in .gif, .mp4, .webm or .png";
        return false;
    }
    if (stall_given && !ends_with(record.output, ".mp4") && !ends_with(record.output, ".webm")) {
        error = "--stall-seconds is for a video, made by ffmpeg, not '" + printable(record.output) + "'";
        return false;
    }
    // This check and the next tie --frame and .png together: neither is accepted without the
    // other.
    if (png && record.frame == 0) {
        error = "a .png recording needs --frame N";
        return false;
    }
    if (!png && record.frame != 0) {
        error = "--frame is for a .png recording, not '" + printable(record.output) + "'";
        return false;
    }
    // Other formats have frame 0 here and pass. For a .png, --frame 500 with --max-frames 400 is
    // refused, while a frame equal to the limit is allowed.
    if (record.frame > record.script.max_frames) {
        error = "--frame " + std::to_string(record.frame) + " is past --max-frames " +
                std::to_string(record.script.max_frames);
        return false;
    }
    // A recording with no stop asked for is the run a person watches, not
    // one that fills the disk; a .png stops at its frame.
    const bool watched = !png && !stop_given && !first_esc_frame(record.script);
    if (watched) {
        // Has to follow the test above, which asks whether the script already contains an Esc.
        record.script.add_esc_at(watched_esc_frame);
        // Compared with the length of the default recording, not with --max-frames, so that the
        // message can name the options that make it longer.
        if (record.from > watched_frames) {
            error = "--from " + std::to_string(record.from) + " is past the end of the default recording (frame " +
                    std::to_string(watched_frames) + "); --esc-at or --max-frames records longer";
            return false;
        }
    }
    if (png && from_given) {
        error = "--from is for a recording of many frames; a .png is the one frame given by --frame";
        return false;
    }
    // Applies to recordings with a stop of their own as well. --from equal to --max-frames passes,
    // as that one frame is still left to record.
    if (record.from > record.script.max_frames) {
        error = "--from " + std::to_string(record.from) + " is past --max-frames " +
                std::to_string(record.script.max_frames);
        return false;
    }
    const auto scale = picture.scale(error);
    if (!scale) {
        return false;
    }
    // Copied once the checks have passed. After an earlier failure the record may be half filled,
    // but parse_arguments then returns nothing and drops it.
    record.scale = *scale;
    record.square_pixels = picture.square_pixels;
    return true;
}

}  // namespace

// Expects the words without the program's name, so args[0] is the subcommand. The result is either
// a complete command, whose kind tells which of its parts was filled, or nothing, with the reason
// in error.
std::optional<Command> parse_arguments(const std::vector<std::string>& args, std::string& error)
{
    Command command;
    if (args.empty()) {
        error = "missing command: frame, run or record (see --help)";
        return std::nullopt;
    }
    // Decided by the first word alone; whatever follows it is not looked at. The same holds for
    // --version.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        command.kind = Command::Kind::help;
        return command;
    }
    if (args[0] == "--version") {
        command.kind = Command::Kind::version;
        return command;
    }
    ArgumentReader reader(args, error);
    // Needs at least one word, which the empty check above has ensured.
    reader.skip_subcommand();
    if (args[0] == "frame") {
        command.kind = Command::Kind::frame;
        if (!parse_frame(reader, command.frame, error)) {
            return std::nullopt;
        }
        return command;
    }
    if (args[0] == "run") {
        command.kind = Command::Kind::run;
        if (!parse_run(reader, command.run, error)) {
            return std::nullopt;
        }
        return command;
    }
    if (args[0] == "record") {
        command.kind = Command::Kind::record;
        if (!parse_record(reader, command.record, error)) {
            return std::nullopt;
        }
        return command;
    }
    error = "unknown command '" + printable(args[0]) + "': use frame, run or record";
    return std::nullopt;
}
