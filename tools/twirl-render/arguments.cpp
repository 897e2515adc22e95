#include "arguments.h"

#include "hosts/common/printable.h"

const char* const usage_text =
    "usage: twirl-render frame --zoom Z --angle A --u U --v V -o FILE.raw|FILE.png\n"
    "       twirl-render run [--esc-at N]... [--scancodes N:HH[,HH...]]... [--typed-ahead]\n"
    "                        [--max-frames N] [--trace FILE] [--frames-dir DIR]\n"
    "       twirl-render record [--esc-at N]... [--scancodes N:HH[,HH...]]... [--typed-ahead]\n"
    "                        [--max-frames N] [--frame N] [--scale K | --square-pixels]\n"
    "                        -o FILE.gif|FILE.mp4|FILE.webm|FILE.png\n"
    "Numbers are decimal or 0x-hex. Z -32768..32767, A 0..255, U and V 0..65535.\n"
    "--trace - is standard output. A device or FIFO is written in place.\n"
    "\n"
    "record runs the system as run does and records the frames it shows (frame 1 on;\n"
    "a run still going at --max-frames is recorded up to there), in the colours of\n"
    "the palette each frame was shown with.\n"
    "  .gif   the frame on screen at every 1/50 s (2 cs a frame, the shortest delay\n"
    "         browsers keep), so it plays at the demo's 70.086 Hz speed and lasts as\n"
    "         long as the run, to within 10 ms; each frame has its own colour table;\n"
    "         it loops forever. Square pixels (320x200) unless --scale is given.\n"
    "  .mp4   every frame at exactly 125875/1796 (70.086) frames a second, lossless\n"
    "         H.264 in RGB (libx264rgb); .webm lossless VP9 in RGB. Both need the\n"
    "         ffmpeg program.\n"
    "  .png   the one frame given by --frame N (at most --max-frames).\n"
    "Pictures are 4:3 as a VGA monitor shows mode 13h: each pixel 5 across and 6 down\n"
    "(1600x1200); --scale K makes that 5K by 6K (1 to 4). --square-pixels gives the\n"
    "raw 320x200, and with it --scale K is K by K (1 to 20). A progress bar is shown\n"
    "on stderr when it is a terminal.\n";

namespace {

constexpr int64_t max_frame_number = max_script_frame;

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads the value that follows an option.
class ArgumentReader {
public:
    ArgumentReader(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {}

    bool done() const { return next_ >= args_.size(); }
    const std::string& take() { return args_[next_++]; }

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
        if (!number) {
            error_ = number_error("option " + option, low, high, *text);
        }
        return number;
    }

    void skip_subcommand() { next_ = 1; }

private:
    const std::vector<std::string>& args_;
    std::string& error_;
    size_t next_ = 0;
};

bool parse_frame(ArgumentReader& reader, FrameCommand& frame, std::string& error)
{
    bool seen[5] = {};
    const char* const names[5] = {"--zoom", "--angle", "--u", "--v", "-o"};
    while (!reader.done()) {
        const std::string option = reader.take();
        std::optional<int64_t> number;
        if (option == "--zoom" && (number = reader.number_of(option, -32768, 32767))) {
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
            if (error.empty()) {
                error = "unknown option '" + printable(option) + "' for frame";
            }
            return false;
        }
    }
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
    return true;
}

enum class Parsed { taken, not_mine, failed };

// The options that script a run, shared by run and record.
Parsed parse_script_option(ArgumentReader& reader, const std::string& option, RunScript& script,
                           std::string& error)
{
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
        return Parsed::not_mine;
    }
    return Parsed::taken;
}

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

bool parse_record(ArgumentReader& reader, RecordCommand& record, std::string& error)
{
    bool scale_given = false;
    while (!reader.done()) {
        const std::string option = reader.take();
        const Parsed parsed = parse_script_option(reader, option, record.script, error);
        if (parsed == Parsed::failed) {
            return false;
        }
        if (parsed == Parsed::taken) {
            continue;
        }
        std::optional<int64_t> number;
        if (option == "--frame") {
            if (!(number = reader.number_of(option, 1, max_frame_number))) {
                return false;
            }
            record.frame = static_cast<uint64_t>(*number);
        } else if (option == "--scale") {
            if (!(number = reader.number_of(option, 1, 20))) {
                return false;
            }
            record.scale = static_cast<uint32_t>(*number);
            scale_given = true;
        } else if (option == "--square-pixels") {
            record.square_pixels = true;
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
    if (png && record.frame == 0) {
        error = "a .png recording needs --frame N";
        return false;
    }
    if (!png && record.frame != 0) {
        error = "--frame is for a .png recording, not '" + printable(record.output) + "'";
        return false;
    }
    if (record.frame > record.script.max_frames) {
        error = "--frame " + std::to_string(record.frame) + " is past --max-frames " +
                std::to_string(record.script.max_frames);
        return false;
    }
    if (scale_given && !record.square_pixels && record.scale > 4) {
        error = "--scale takes 1 to 4 for 4:3 pictures (5K by 6K pixels a pixel), not " +
                std::to_string(record.scale);
        return false;
    }
    return true;
}

}  // namespace

std::optional<Command> parse_arguments(const std::vector<std::string>& args, std::string& error)
{
    Command command;
    if (args.empty()) {
        error = "missing command: frame, run or record (see --help)";
        return std::nullopt;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        command.kind = Command::Kind::help;
        return command;
    }
    ArgumentReader reader(args, error);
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
