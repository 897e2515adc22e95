// Looks at an X display the way a person in front of it would, for the
// end-to-end tests of the twirl window:
//
//   x11_probe match --frames DIR --first N --last M [--window ID] [--timeout S]
//                   [--since F --advance K] [--pid P] [--save FILE.png]
//     Takes screenshots until one shows, as a VGA monitor would, one of the
//     frames DIR/frame-NNNNN.png (N..M) scaled to 4:3 and centred with black
//     around it, or the timeout passes. With --since F --advance K the frame
//     must also be at least K frames after F, counted modulo M - N + 1 (the
//     frames repeat). Prints "frame F match R bars B".
//     With --shot-command CMD the screenshots are not X's: CMD FILE.png
//     writes each (a Wayland compositor's, through grim).
//   x11_probe shot --save FILE.png [--window ID]
//   x11_probe close --window ID
//     Asks the window's client to close it, as a window manager does.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc_types.h"
#include "png_writer.h"

namespace {

// Compares what a display shows with a set of stored frames, takes single screenshots and sends
// close requests. main parses the arguments, opens the display and hands over to one command,
// whose result becomes the exit status: 0 for success, 1 for a failed check, 2 for bad usage or
// unreadable frames. Matching loads the frames first and then loops: a screenshot becomes an
// Image, four_by_three and samples_for find where the frame's pixels lie in it, match scores it
// against the loaded frames, and bars_black judges the border of the shot that matched.
constexpr int close_enough = 1;  // per channel, 8-bit
// A share of the 320x200 = 64,000 frame pixels: at least 62,720 must agree, so up to 1,280 may
// differ.
constexpr double required_match = 0.98;
// Settles the exit status of a shot that has already matched; it does not keep the loop looking
// for a better one.
constexpr double required_bars = 0.999;

// Three bytes a pixel, rows from the top with no padding between them. at() does no range check,
// so x and y must lie inside width and height.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3; }
};

// The defaults carry meaning: window 0 stands for the whole screen, pid 0 for no process to watch,
// and an empty save path for no picture wanted.
struct Options {
    std::string command;
    std::string frames_dir;
    int first = 0;
    int last = 0;
    Window window = 0;
    double timeout = 20;
    // Optional, so that a given frame number 0 differs from no --since at all.
    std::optional<int> since;
    int advance = 0;
    long pid = 0;
    std::string save;
    std::string shot_command;
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "x11_probe: %s\n", why);
    std::exit(2);
}

// Every option takes a value, so arguments are read in pairs after the command. Numbers that do
// not parse become 0; for --first, run_match then refuses the 0.
Options parse(int argc, char** argv)
{
    if (argc < 2) {
        usage("no command");
    }
    Options o;
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage(("no value for " + arg).c_str());
        }
        const char* value = argv[++i];
        if (arg == "--frames") {
            o.frames_dir = value;
        } else if (arg == "--first") {
            o.first = std::atoi(value);
        } else if (arg == "--last") {
            o.last = std::atoi(value);
        } else if (arg == "--window") {
            // Base 0 takes both decimal and 0x-prefixed window IDs.
            o.window = static_cast<Window>(std::strtoul(value, nullptr, 0));
        } else if (arg == "--timeout") {
            o.timeout = std::atof(value);
        } else if (arg == "--since") {
            o.since = std::atoi(value);
        } else if (arg == "--advance") {
            o.advance = std::atoi(value);
        } else if (arg == "--pid") {
            o.pid = std::atol(value);
        } else if (arg == "--save") {
            o.save = value;
        } else if (arg == "--shot-command") {
            o.shot_command = value;
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    return o;
}

// Uses libpng's two-step read: the first call reads the header, the second the pixels. Either one
// failing gives nullopt, and callers decide whether that is fatal.
std::optional<Image> read_png(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return std::nullopt;
    }
    // Must be set between the two calls: it makes libpng convert to 8-bit RGB, and PNG_IMAGE_SIZE
    // depends on it (320 x 200 x 3 = 192,000 bytes).
    image.format = PNG_FORMAT_RGB;
    Image out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, the layout Image::at counts on.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// Counts the zero bits below the mask's lowest set bit: 0x00FF0000 gives 16. The test for a zero
// mask keeps the loop from running forever.
int shift_of(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The window's (or the whole screen's) pixels as they are on the display.
std::optional<Image> grab(Display* display, Window window)
{
    XWindowAttributes attributes;
    // XGetImage on a window that is not viewable raises an X error, which by default ends the
    // process. Returning nullopt instead lets run_match wait for the window to appear.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!shot) {
        return std::nullopt;
    }
    Image out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    // The channel order comes from the image's own masks. With red 0xFF0000, green 0xFF00 and blue
    // 0xFF, the pixel 0x102030 becomes the bytes 0x10, 0x20, 0x30.
    const int red_shift = shift_of(shot->red_mask);
    const int green_shift = shift_of(shot->green_mask);
    const int blue_shift = shift_of(shot->blue_mask);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            uint8_t* rgb = out.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 3;
            rgb[0] = static_cast<uint8_t>((pixel & shot->red_mask) >> red_shift);
            rgb[1] = static_cast<uint8_t>((pixel & shot->green_mask) >> green_shift);
            rgb[2] = static_cast<uint8_t>((pixel & shot->blue_mask) >> blue_shift);
        }
    }
    XDestroyImage(shot);
    return out;
}

// Each channel is judged by itself: 0x54 against 0x55 passes, 0x53 against 0x55 fails, and one
// failing channel is enough to reject the pixel.
bool near(const uint8_t* a, const uint8_t* b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int{a[i]} - int{b[i]}) > close_enough) {
            return false;
        }
    }
    return true;
}

// Where a VGA monitor's 4:3 picture lies on a screen of that size: as large
// as fits, centred.
struct Placement {
    double x, y, width, height;
};

// Cross-multiplying tells which side limits the picture. 1920x1080 gives 5760 > 4320, so the width
// is 1440 with 240 left on either side; 600x800 gives 1800 < 3200, so the height is 450 with 175
// above and below. An exact 4:3 size takes the second path with offsets of 0.
Placement four_by_three(int width, int height)
{
    if (width * 3.0 > height * 4.0) {
        const double w = height * 4.0 / 3.0;
        return {(width - w) / 2, 0, w, static_cast<double>(height)};
    }
    const double h = width * 3.0 / 4.0;
    return {0, (height - h) / 2, static_cast<double>(width), h};
}

// Where in the screenshot the middle of each frame pixel lands.
struct Samples {
    std::vector<size_t> offsets;  // into Image::rgb, row by row
};

Samples samples_for(const Image& shot, const Placement& p)
{
    Samples s;
    s.offsets.reserve(vga_graphics_width * vga_graphics_height);
    for (int y = 0; y < vga_graphics_height; ++y) {
        const int sy = static_cast<int>(std::floor(p.y + (y + 0.5) * p.height / vga_graphics_height));
        for (int x = 0; x < vga_graphics_width; ++x) {
            const int sx = static_cast<int>(std::floor(p.x + (x + 0.5) * p.width / vga_graphics_width));
            s.offsets.push_back(static_cast<size_t>(shot.at(sx, sy) - shot.rgb.data()));
        }
    }
    return s;
}

// The share of the frame's pixels that the screenshot shows in their colour.
double match(const Image& shot, const Samples& samples, const Image& frame)
{
    // Sample i belongs to the frame bytes at 3 x i because samples_for goes row by row too. The
    // frame must be 320x200, which run_match checks on loading.
    int matching = 0;
    for (size_t i = 0; i < samples.offsets.size(); ++i) {
        matching += near(shot.rgb.data() + samples.offsets[i], frame.rgb.data() + 3 * i) ? 1 : 0;
    }
    return matching / double(vga_graphics_width * vga_graphics_height);
}

// The share of the pixels around the picture (a pixel clear of its edge)
// that are black.
double bars_black(const Image& shot, const Placement& p)
{
    const uint8_t black[3] = {0, 0, 0};
    long outside = 0;
    long dark = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // The margin leaves out edge pixels that scaling may have mixed with the picture. At
            // 1920x1080 columns 239 to 1680 count as picture, which leaves 239 columns on either
            // side to be tested.
            const bool in = x >= p.x - 1 && x < p.x + p.width + 1 && y >= p.y - 1 && y < p.y + p.height + 1;
            if (!in) {
                ++outside;
                dark += near(shot.at(x, y), black) ? 1 : 0;
            }
        }
    }
    // A 4:3 screenshot has no bars, which counts as fully black and avoids dividing by zero.
    return outside == 0 ? 1.0 : static_cast<double>(dark) / static_cast<double>(outside);
}

// A missing /proc entry means the process has ended. State Z counts as ended too: such a process
// has exited but keeps its entry until its parent collects it.
bool process_gone(long pid)
{
    if (pid <= 0) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The line reads "pid (name) state ...", and the name may itself hold spaces or brackets, so
    // the last ')' is the one to trust; the state letter stands two characters after it.
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z';
}

// An empty path is success, so shot without --save still reports through its status whether the
// window could be grabbed.
bool save(const Image& image, const std::string& path)
{
    if (path.empty()) {
        return true;
    }
    std::string error;
    if (!write_png(path, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), image.rgb, error)) {
        std::fprintf(stderr, "x11_probe: %s\n", error.c_str());
        return false;
    }
    return true;
}

// A screenshot that another program takes.
std::optional<Image> command_shot(const Options& o)
{
    // Named after the --save file, so that out.png gives out.png.shot.png and the final picture's
    // own path stays free.
    const std::string path = o.save.empty() ? std::string("x11_probe-shot.png") : o.save + ".shot.png";
    if (std::system((o.shot_command + " '" + path + "'").c_str()) != 0) {
        return std::nullopt;
    }
    std::optional<Image> shot = read_png(path);
    // Removed once read, so that a command which succeeds without writing a file cannot have the
    // previous picture taken for its own.
    std::remove(path.c_str());
    return shot;
}

// Returns 0 for a match with black bars, 1 for a match without them, a timeout or an ended
// process, and 2 when a frame cannot be loaded.
int run_match(Display* display, Window window, const Options& o)
{
    if (o.frames_dir.empty() || o.first <= 0 || o.last < o.first) {
        usage("match needs --frames, --first and --last");
    }
    std::vector<Image> frames;
    for (int n = o.first; n <= o.last; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", n);
        std::optional<Image> frame = read_png(o.frames_dir + name);
        if (!frame || frame->width != vga_graphics_width || frame->height != vga_graphics_height) {
            std::fprintf(stderr, "x11_probe: cannot read %s%s as a 320x200 frame\n", o.frames_dir.c_str(), name);
            return 2;
        }
        frames.push_back(std::move(*frame));
    }
    const int cycle = o.last - o.first + 1;
    // Set after the frames are loaded, so loading does not eat into the timeout; the steady clock
    // ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.timeout);
    double best_seen = 0;
    std::optional<Image> last_shot;
    for (;;) {
        if (process_gone(o.pid)) {
            std::fprintf(stderr, "x11_probe: process %ld ended\n", o.pid);
            break;
        }
        // No screenshot is not an error here: the window may not be mapped yet, so the loop tries
        // again until the deadline.
        if (std::optional<Image> shot = o.shot_command.empty() ? grab(display, window) : command_shot(o)) {
            const Placement p = four_by_three(shot->width, shot->height);
            const Samples samples = samples_for(*shot, p);
            // Stays -1 when no frame agrees in a single pixel, but the share is then 0 and the
            // frame number goes unused. Between equal shares the earlier frame wins.
            int best = -1;
            double best_match = 0;
            for (int i = 0; i < cycle; ++i) {
                const double m = match(*shot, samples, frames[static_cast<size_t>(i)]);
                if (m > best_match) {
                    best_match = m;
                    best = i;
                }
            }
            const int frame = o.first + best;
            // C++'s % keeps the sign, hence the second step. With frames 1 to 512, --since 500 and
            // frame 10: -490 + 512 = 22 frames on.
            const bool advanced =
                !o.since || ((frame - *o.since) % cycle + cycle) % cycle >= o.advance;
            // Includes shots refused for not having advanced, so "no match" can report a share
            // above required_match.
            best_seen = std::max(best_seen, best_match);
            if (best_match >= required_match && advanced) {
                const double bars = bars_black(*shot, p);
                std::printf("frame %d match %.4f bars %.5f\n", frame, best_match, bars);
                save(*shot, o.save);
                return bars >= required_bars ? 0 : 1;
            }
            last_shot = std::move(shot);
        }
        // Tested after the screenshot, so even a timeout of 0 gets one try.
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("no match: best share %.4f\n", best_seen);
    if (last_shot) {
        save(*last_shot, o.save);
    }
    return 1;
}

// Sends the WM_DELETE_WINDOW message of the WM_PROTOCOLS convention. A result of 0 says that the
// request went out, not that the window closed.
int run_close(Display* display, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    // Matching through --shot-command never touches X, so it may run without a display; everything
    // else needs one.
    if (!display && !(o.command == "match" && !o.shot_command.empty())) {
        usage("cannot open the display");
    }
    const Window window = o.window ? o.window : display ? DefaultRootWindow(display) : 0;
    int status = 2;
    if (o.command == "match") {
        status = run_match(display, window, o);
    } else if (o.command == "shot") {
        const std::optional<Image> shot = grab(display, window);
        status = shot && save(*shot, o.save) ? 0 : 1;
    } else if (o.command == "close") {
        if (!o.window) {
            usage("close needs --window");
        }
        status = run_close(display, window);
    } else {
        usage("unknown command");
    }
    if (display) {
        XCloseDisplay(display);
    }
    return status;
}
