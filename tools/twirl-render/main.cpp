// twirl-render: the lab tool. Draws single frames with the system's renderer
// and runs the whole system on the headless host, with scripted keys, a
// trace and the frames as pictures, or records the run as a GIF or video.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "arguments.h"
#include "exit_status.h"
#include "data/stored_data.h"
#include "data/working_storage.h"
#include "demo/demo.h"
#include "output_file.h"
#include "hosts/common/text/printable.h"
#include "hosts/console/fd_write.h"
#include "hosts/headless/headless_host.h"
#include "platform/virtual_pc/virtual_pc.h"
#include "png_writer.h"
#include "picture_scaler.h"
#include "record.h"
#include "render/rotated_texture.h"
#include "render/rotozoom.h"
#include "temporary_files.h"
#include "hosts/lab/trace.h"

namespace {

// Allocates nothing: writes its line, takes the encoder and the temporary
// files with it, and ends.
[[noreturn]] void out_of_memory()
{
    remove_temporaries_now();
    static const char line[] = "twirl-render: out of memory\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    _exit(exit_failure);
}

int fail(const std::string& message, int status)
{
    std::fprintf(stderr, "twirl-render: %s\n", printable(message, std::string::npos).c_str());
    return status;
}

// A frame as the screen shows it, as PNG of the given size.
bool write_frame_png(OutputFile& file, const uint8_t* frame, const uint8_t* palette, PictureScale scale,
                     std::string& error)
{
    const std::vector<uint8_t> rgb = indices_to_rgb(frame, frame_buffer_bytes, palette);
    std::vector<uint8_t> png;
    return encode_png(scale.width(), scale.height(), scale_frame(rgb.data(), 3, scale), png, error) &&
           file.write(png.data(), png.size(), error) && file.commit(error);
}

// --frames-dir keeps each frame as the frame buffer holds it, 320x200.
bool write_frame_png(const std::string& path, const uint8_t* frame, const uint8_t* palette, std::string& error)
{
    OutputFile file;
    return file.open(path, error) && write_frame_png(file, frame, palette, picture_scale(true, 1), error);
}

int draw_frame(const FrameCommand& command)
{
    std::string error;
    OutputFile file;
    if (!file.open(command.output, error)) {
        return fail(error, exit_usage);
    }
    build_rotated_texture();
    std::vector<uint8_t> frame(frame_buffer_bytes);
    render_rotozoom(command.zoom, command.angle, command.u, command.v, FarBytes(frame.data()));
    if (command.output.ends_with(".raw")) {
        if (!file.write(frame.data(), frame.size(), error) || !file.commit(error)) {
            return fail(error, exit_failure);
        }
        return 0;
    }
    if (!write_frame_png(file, frame.data(), master_palette, picture_scale(command.square_pixels, command.scale),
                         error)) {
        return fail(error, exit_failure);
    }
    return 0;
}

int run_system(const RunCommand& command)
{
    std::string error;
    OutputFile trace;
    if (!command.trace.empty() && !trace.open(command.trace, error)) {
        return fail(error, exit_usage);
    }
    if (!command.frames_dir.empty() && !prepare_folder(command.frames_dir, error)) {
        return fail(error, exit_usage);
    }

    HeadlessHost host(command.script);
    std::string sink_error;
    const bool tracing = !command.trace.empty();
    const bool drawing = !command.frames_dir.empty();
    if (tracing || drawing) {
        // Frames are hashed and drawn only when asked for, and the trace goes
        // out as the run goes, so a run costs what it is asked to record.
        host.set_frame_sink([&](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
            if (!sink_error.empty()) {
                return;
            }
            if (tracing && !trace.write(trace_upload_line(frame, frame_buffer, palette), sink_error)) {
                return;
            }
            if (drawing && frame != 0) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%05llu.png", static_cast<unsigned long long>(frame));
                write_frame_png(command.frames_dir + name, frame_buffer, palette, sink_error);
            }
        });
    }
    auto pc = std::make_unique<VirtualPc>();
    const HeadlessRecord record = host.run(*pc, demo_main);
    if (!sink_error.empty()) {
        return fail(sink_error, exit_failure);
    }
    const RunReport& report = record.report;
    if (!report.terminated) {
        // The trace asked for is kept up to where the run stopped.
        const bool frame_limit = record.frames >= command.script.max_frames;
        if (tracing && (!trace.write(trace_stopped_line(record.frames, frame_limit), error) || !trace.commit(error))) {
            return fail(error, exit_failure);
        }
        return fail(report.halt_reason, frame_limit ? exit_frame_limit : exit_failure);
    }
    if (tracing && (!trace.write(trace_end_line(record.report), error) || !trace.commit(error))) {
        return fail(error, exit_failure);
    }
    return report.exit_code;
}

int run_command(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto command = parse_arguments(args, error);
    if (!command) {
        return fail(error, exit_usage);
    }
    switch (command->kind) {
    case Command::Kind::help: return print_or_report("twirl-render", usage_text());
    case Command::Kind::version:
        return print_or_report("twirl-render", std::string("twirl-render ") + TWIRL_VERSION + "\n");
    case Command::Kind::frame: return draw_frame(command->frame);
    case Command::Kind::run: return run_system(command->run);
    case Command::Kind::record: {
        const int status = record_run(command->record, error);
        return status == 0 ? 0 : fail(error, status);
    }
    }
    return exit_failure;
}

// Whether the heap has room to start in. With none, not even the C++
// runtime's reserve for thrown exceptions could be made before main, so the
// first failed allocation would abort: found here, before any is made.
bool heap_has_room()
{
    void* probe = std::malloc(256 * 1024);
    std::free(probe);
    return probe != nullptr;
}

}  // namespace

// Whatever fails inside is one line and a non-zero status, never an abort;
// the temporary files go with the OutputFiles. No memory left ends the
// process in the new-handler instead: a bad_alloc could find no memory for
// itself either.
int main(int argc, char** argv)
{
    if (!heap_has_room()) {
        std::fputs("twirl-render: no memory left to start in\n", stderr);
        return exit_failure;
    }
    install_cleanup_handlers();
    std::set_new_handler(out_of_memory);
    try {
        return run_command(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what(), exit_failure);
    }
}
