#include "hosts/web/web_host.h"

#include <emscripten/emscripten.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "hosts/common/text/cp437.h"
#include "hosts/common/picture/dac_colour.h"
#include "hosts/common/text/printable.h"
#include "hosts/common/scancode_set1.h"
#include "hosts/lab/run_script.h"
#include "hosts/lab/trace.h"
#include "platform/virtual_pc/virtual_pc.h"

// What the page does for the host (src/hosts/web/twirl_library.js).
extern "C" {
// Yields to the browser: how 0 for ms milliseconds, 1 until the next paint,
// 2 only to let waiting events in.
void twirl_wait(int how, double ms);
// Shows a frame: its 64,000 palette indices and the 256 colours they stand
// for, as RGBA. The page presents it as it can; twirl_rgba_frame expands it.
void twirl_show(const uint8_t* indices, const uint32_t* colours, double frame);
void twirl_trace(const char* line, size_t length);
// The run is over: the text screen as 25 lines of UTF-8, an attribute for
// each of the 2,000 cells, the 16 text colours as RGB.
void twirl_end(int terminated, int exit_code, const char* text, size_t text_length, const uint8_t* attributes,
               const uint8_t* colours, int cursor_row, int cursor_column, const char* halt_reason);
}

namespace {

enum KeyEvent { key_press = 0, key_repeat = 1, key_release = 2 };

constexpr int wait_timer = 0;
constexpr int wait_paint = 1;
constexpr int wait_events = 2;

// A page parameter's value is read whole; longer ones are refused.
constexpr size_t max_param_chars = 262144;

// The page's parameters, as the page numbers them: the run script's, then
// the page's own choices.
enum PageParam {
    param_esc_at = 0, param_scancodes = 1, param_typed_ahead = 2, param_pace = 3, param_trace = 4, param_present = 5
};

const char* param_name(int which)
{
    static const char* const names[] = {"esc-at", "scancodes", "typed-ahead", "pace", "trace", "present"};
    return which >= 0 && which <= param_present ? names[which] : "?";
}

// The words of each choice (typed-ahead, pace in WebPacing's order, trace,
// present), read as their index, and the message's words for a bad one.
struct Choice {
    const char* words[5];
    int count;
    const char* takes;
};
constexpr Choice choices[] = {{{"1", "0"}, 2, " takes 1 or 0, not '"},
                              {{"vga", "monitor", "none"}, 3, " takes vga, monitor or none, not '"},
                              {{"1", "0"}, 2, " takes 1 or 0, not '"},
                              {{"auto", "webgl", "offscreen", "2d", "bitmap"}, 5,
                               " takes auto, webgl, offscreen, 2d or bitmap, not '"}};

// A bad word gets "NAME takes A, B or C, not 'TEXT'".
bool read_choice(const std::string& name, const std::string& text, const Choice& choice, int& value, std::string& error)
{
    for (value = 0; value < choice.count; ++value) {
        if (text == choice.words[value]) {
            return true;
        }
    }
    error = name;
    error += choice.takes;
    error += printable(text);
    error += '\'';
    return false;
}

// What the page's choices set; the presentation is the page's own, which
// takes it only when the value is good.
struct PageChoices {
    WebPacing pacing = WebPacing::vga;
    bool trace = false;
};

// esc-at=N[,N...], scancodes=N:HH[,HH...], typed-ahead=1|0, each value read
// by the rules of the lab tool's arguments; pace, trace and present, each
// one of its words.
bool read_param(int which, const std::string& text, RunScript& script, PageChoices& page_choices, std::string& error)
{
    const std::string name = param_name(which);
    if (which == param_esc_at) {
        size_t start = 0;
        while (true) {
            const size_t comma = text.find(',', start);
            const size_t end = comma == std::string::npos ? text.size() : comma;
            if (!read_esc_at(name, text.substr(start, end - start), script, error)) {
                return false;
            }
            if (comma == std::string::npos) {
                return true;
            }
            start = comma + 1;
        }
    }
    if (which == param_scancodes) {
        return read_scancodes(name, text, script, error);
    }
    if (which < param_typed_ahead || which > param_present) {
        error = "no such page parameter";
        return false;
    }
    int value = 0;
    if (!read_choice(name, text, choices[which - param_typed_ahead], value, error)) {
        return false;
    }
    if (which == param_typed_ahead) {
        script.typed_ahead = value == 0;
    } else if (which == param_pace) {
        page_choices.pacing = static_cast<WebPacing>(value);
    } else if (which == param_trace) {
        page_choices.trace = value == 0;
    }
    return true;
}

constexpr int text_columns = vga_text_columns;
constexpr int text_rows = vga_text_rows;

// What the page hands over before and during the run. Key events come
// between frames, while the program is unwound, and wait here as keyboard
// bytes for the next poll.
struct Page {
    PageChoices choices;
    // The run script of a test run, from the page's parameters; a bad
    // parameter is kept as its one-line message, and the run does not start.
    RunScript script;
    std::string param_text;
    std::string param_error;
    char key_name[32] = {};
    Set1Encoder encoder;
    // As a keyboard's own buffer: bytes beyond its room are lost.
    uint8_t keys[256] = {};
    size_t keys_head = 0;
    size_t keys_count = 0;
    // The machine running, for a test that reads a traced frame.
    const VirtualPc* pc = nullptr;
    // The frame being shown, and its colours as the page takes them.
    const uint8_t* shown = nullptr;
    uint32_t colours[256] = {};
    // The same picture in RGBA, for the page's 2D canvases.
    uint32_t rgba[vga_graphics_width * vga_graphics_height] = {};
};

Page page;

// A key's bytes go in whole or, when they do not fit, not at all.
bool queue_key_bytes(const ScanBytes& bytes)
{
    if (page.keys_count + bytes.count > sizeof page.keys) {
        return false;
    }
    for (uint8_t byte : bytes) {
        page.keys[(page.keys_head + page.keys_count) % sizeof page.keys] = byte;
        ++page.keys_count;
    }
    return true;
}

}  // namespace

// --- called by the page ---

extern "C" {

// Where the page writes the value of one parameter (which: esc-at 0,
// scancodes 1, typed-ahead 2, pace 3, trace 4, present 5), length bytes of
// UTF-8, for twirl_param; null when it is too long (twirl_param_error says
// so).
EMSCRIPTEN_KEEPALIVE char* twirl_param_text(int which, uint32_t length)
{
    if (length > max_param_chars) {
        page.param_error = std::string(param_name(which)) + ": a value holds at most " +
                           std::to_string(max_param_chars) + " characters";
        return nullptr;
    }
    page.param_text.assign(length, '\0');
    return page.param_text.data();
}

// Reads the value written there into the run script or the page's
// choices: 1, or 0 for a bad value, whose one-line message
// twirl_param_error gives.
EMSCRIPTEN_KEEPALIVE int twirl_param(int which)
{
    std::string error;
    const bool read = read_param(which, page.param_text, page.script, page.choices, error);
    std::string().swap(page.param_text);
    if (!read) {
        page.param_error = error;
    }
    return read ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* twirl_param_error()
{
    return page.param_error.c_str();
}

// Where the page writes a KeyboardEvent.code, NUL-terminated, for twirl_key.
EMSCRIPTEN_KEEPALIVE char* twirl_key_name()
{
    return page.key_name;
}

// A key event for the key named in twirl_key_name; returns how many
// keyboard bytes it queued (0 for a key no PC has).
EMSCRIPTEN_KEEPALIVE int twirl_key(int event)
{
    page.key_name[sizeof page.key_name - 1] = '\0';
    const KeyAction action = event == key_release  ? KeyAction::release
                             : event == key_repeat ? KeyAction::repeat
                                                   : KeyAction::press;
    const ScanBytes bytes = page.encoder.encode(key_usage_for_code_name(page.key_name), action);
    return queue_key_bytes(bytes) ? static_cast<int>(bytes.count) : 0;
}

// The heap, for a page that watches its memory: bytes allocated, and the
// top of the heap.
EMSCRIPTEN_KEEPALIVE uint32_t twirl_heap_in_use()
{
    return static_cast<uint32_t>(mallinfo().uordblks);
}

// The frame being shown in RGBA, for a page that draws it on a 2D canvas
// (null before the first frame).
EMSCRIPTEN_KEEPALIVE const uint32_t* twirl_rgba_frame()
{
    if (page.shown == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < frame_buffer_bytes; ++i) {
        page.rgba[i] = page.colours[page.shown[i]];
    }
    return page.rgba;
}

EMSCRIPTEN_KEEPALIVE uint32_t twirl_heap_top()
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sbrk(0)));
}

// The frame buffer and the palette last sent, as a trace line is handed
// over: for a test that draws a frame its trace disagrees on. Null before
// the machine is on.
EMSCRIPTEN_KEEPALIVE const uint8_t* twirl_frame_buffer()
{
    return page.pc ? page.pc->frame_buffer() : nullptr;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* twirl_palette_sent()
{
    return page.pc ? page.pc->last_palette_sent() : nullptr;
}

}  // extern "C"

// --- the host ---

WebHost::WebHost() : pacing_(page.choices.pacing), trace_(page.choices.trace), player_(page.script) {}

bool WebHost::script_refused()
{
    return !page.param_error.empty();
}

void WebHost::feed_keys(VirtualPc& pc)
{
    while (page.keys_count > 0) {
        pc.keyboard_send(page.keys[page.keys_head]);
        page.keys_head = (page.keys_head + 1) % sizeof page.keys;
        --page.keys_count;
    }
}

void WebHost::powered_on(VirtualPc& pc)
{
    // The script's key typed ahead, then the keys pressed while the page
    // loaded: both were typed ahead of the program.
    page.pc = &pc;
    player_.powered_on(pc);
    feed_keys(pc);
    last_yield_ = HostClock::now();
}

void WebHost::wait_until(VirtualPc&, HostClock::time_point due)
{
    const HostClock::time_point now = HostClock::now();
    switch (pacing_) {
    case WebPacing::vga: {
        // Timers wake a little late, never early; a late frame still yields
        // once, so the page goes on taking events.
        const double ms = std::chrono::duration<double, std::milli>(due - now).count();
        twirl_wait(ms > 0 ? wait_timer : wait_events, ms);
        break;
    }
    case WebPacing::monitor: twirl_wait(wait_paint, 0); break;
    case WebPacing::none:
        // Between the browser's paints nothing would see another frame.
        show_next_ = now - last_yield_ >= std::chrono::microseconds(16'667);
        if (show_next_) {
            twirl_wait(wait_events, 0);
            last_yield_ = HostClock::now();
        }
        break;
    }
}

bool WebHost::show_frame(VirtualPc& pc)
{
    if (!show_next_) {
        return false;
    }
    const uint8_t* dac = pc.dac();
    for (size_t i = 0; i < 256; ++i) {
        page.colours[i] = 0xFF000000u | uint32_t{dac_to_8bit(dac[3 * i + 2])} << 16 |
                          uint32_t{dac_to_8bit(dac[3 * i + 1])} << 8 | dac_to_8bit(dac[3 * i]);
    }
    page.shown = pc.frame_buffer();
    twirl_show(page.shown, page.colours, static_cast<double>(pc.palette_uploads() - 1));
    return true;
}

void WebHost::trace(const std::string& line)
{
    // Without the line's newline: the page keeps lines.
    twirl_trace(line.data(), line.empty() || line.back() != '\n' ? line.size() : line.size() - 1);
}

void WebHost::poll_input(VirtualPc& pc)
{
    // Every palette upload comes here, shown or not: frame 0 is the start-up
    // upload.
    last_frame_ = pc.palette_uploads() - 1;
    if (trace_) {
        trace(trace_upload_line(last_frame_, pc.frame_buffer(), pc.last_palette_sent()));
    }
    player_.frame_uploaded(pc, last_frame_);
    feed_keys(pc);
}

bool WebHost::wait_for_input(VirtualPc& pc)
{
    while (page.keys_count == 0) {
        twirl_wait(wait_timer, 20);
    }
    feed_keys(pc);
    return true;
}

void WebHost::show_end(const RunReport& report)
{
    const EndScreen& screen = report.end_screen;
    std::string text;
    uint8_t attributes[text_columns * text_rows] = {};
    const bool text_mode = screen.captured && screen.video_mode == video_mode_text &&
                           screen.text.size() == text_screen_bytes;
    if (text_mode) {
        for (int cell = 0; cell < text_columns * text_rows; ++cell) {
            if (cell > 0 && cell % text_columns == 0) {
                text += '\n';
            }
            append_utf8(text, cp437_to_unicode(screen.text[2 * static_cast<size_t>(cell)]));
            attributes[cell] = screen.text[2 * static_cast<size_t>(cell) + 1];
        }
    }
    uint8_t colours[16 * 3];
    for (size_t i = 0; i < sizeof colours; ++i) {
        colours[i] = dac_to_8bit(text_mode_dac[i / 3][i % 3]);
    }
    if (trace_) {
        trace(trace_end_line(report));
    }
    twirl_end(report.terminated ? 1 : 0, report.exit_code, text.data(), text.size(), attributes, colours,
              screen.cursor_row, screen.cursor_column, report.halt_reason.c_str());
}
