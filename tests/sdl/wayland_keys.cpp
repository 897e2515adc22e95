// Types keys on a Wayland compositor as a keyboard would, for the window's
// tests: a virtual keyboard (zwp_virtual_keyboard_v1) that sends the
// standard US keymap, built by xkbcommon, so that the client under test
// reads the keys as it reads a real keyboard's.
//
//   wayland_keys KEY...    KEY: Escape, Return, alt+Return, ...
//
// Each KEY is pressed and released, its modifiers held around it.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

// The protocol's two interfaces, as its XML describes them.
extern const wl_interface virtual_keyboard_interface;
// One entry for each argument of the request: the seat passed in, then the interface of the object
// it creates. The extern declaration above lets this take the address before the definition.
const wl_interface* create_types[] = {&wl_seat_interface, &virtual_keyboard_interface};
// A null entry marks an argument that is not a typed object; the keyboard's requests share this
// table.
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message manager_requests[] = {{"create_virtual_keyboard", "on", create_types}};
const wl_interface manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1, manager_requests, 0, nullptr};
// A request's place in this array is its opcode on the wire, so the order has to match the enum
// below. In the signatures u is an unsigned number and h a file descriptor: "uhu" is format,
// descriptor and size.
const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuuu", no_types},
    {"destroy", "", no_types},
};
const wl_interface virtual_keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0, nullptr};

enum : uint32_t { request_keymap = 0, request_key = 1, request_modifiers = 2, request_destroy = 3 };
constexpr uint32_t keymap_format_xkb_v1 = 1;
constexpr uint32_t evdev_offset = 8;  // xkb keycodes are evdev's plus 8

// Filled in by on_global during the first round trip; a pointer still null after it means that the
// compositor did not announce that global.
struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

// Runs once for each global the compositor announces. The first seat is kept and later ones are
// passed over; both globals are bound at version 1.
void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (!globals->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, manager_interface.name) == 0) {
        globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
    }
}

// Nothing to do, but the listener needs the entry: libwayland aborts when an event arrives for a
// null handler.
void on_global_remove(void*, wl_registry*, uint32_t) {}

// The keycode that types the keysym named, in keymap; 0 when none does.
xkb_keycode_t keycode_of(xkb_keymap* keymap, const std::string& name)
{
    // Case is ignored, so "escape" finds Escape too; where two names differ only in case, the
    // lower-case keysym is taken.
    const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (wanted == XKB_KEY_NoSymbol) {
        return 0;
    }
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        // Looks only at the first layout and its unshifted level, so a symbol that needs Shift is
        // not found under its own name. syms is read only when the count is above 0, as many
        // keycodes carry no symbol.
        if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) > 0 && syms[0] == wanted) {
            return code;
        }
    }
    return 0;
}

// Milliseconds for the key events. The cast keeps the low 32 bits, so the value wraps about every
// 49.7 days; the monotonic clock does not jump when the time of day is set.
uint32_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

// Returns 2 for a missing argument or an unknown key, and 1 when the compositor or the keymap is
// not to be had.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: wayland_keys KEY...\n", stderr);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("wayland_keys: cannot connect to the Wayland display\n", stderr);
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    // libwayland keeps the pointer instead of copying the listener, so it has to outlive the
    // registry.
    static const wl_registry_listener listener = {on_global, on_global_remove};
    wl_registry_add_listener(registry, &listener, &globals);
    // The announcements are handled inside this call, so the listener has to be in place before it
    // and the globals can be tested after it.
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        std::fputs("wayland_keys: the compositor has no seat or no virtual keyboards\n", stderr);
        return 1;
    }

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    // A failure at any of these steps passes a null on to the next, so the one test of text covers
    // them all.
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) {
        std::fputs("wayland_keys: no US keymap from xkbcommon\n", stderr);
        return 1;
    }
    // The terminating zero is counted, written and announced to the compositor as part of the
    // keymap.
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    // A short write counts as a failure, since the compositor would be given a larger size than
    // the file holds.
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        std::fputs("wayland_keys: cannot hold the keymap\n", stderr);
        return 1;
    }

    // Opcode 0 is the manager's only request. The final nullptr holds the place of the new
    // object's id, which libwayland fills in.
    wl_proxy* keyboard = wl_proxy_marshal_constructor(globals.manager, 0, &virtual_keyboard_interface,
                                                      globals.seat, nullptr);
    // The keymap has to come before any key, or the compositor answers with a protocol error.
    // libwayland duplicates the descriptor, so this one stays ours to close.
    wl_proxy_marshal(keyboard, request_keymap, keymap_format_xkb_v1, fd, static_cast<uint32_t>(size));
    wl_display_roundtrip(display);
    // A seat that gains a keyboard tells its clients, which then ask for
    // theirs: keys sent before that reach nobody.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::string chord = argv[i];
        uint32_t mods = 0;
        std::string held[4];
        int held_count = 0;
        size_t plus;
        // "ctrl+alt+Return" leaves ctrl and alt in held and Return in chord. The limit of 4 keeps
        // held and held_codes within bounds.
        while ((plus = chord.find('+')) != std::string::npos && held_count < 4) {
            held[held_count++] = chord.substr(0, plus);
            chord = chord.substr(plus + 1);
        }
        xkb_keycode_t held_codes[4] = {};
        for (int h = 0; h < held_count; ++h) {
            const std::string& name = held[h];
            const bool alt = name == "alt";
            const bool ctrl = name == "ctrl";
            const bool shift = name == "shift";
            held_codes[h] = keycode_of(keymap, alt ? "Alt_L" : ctrl ? "Control_L" : shift ? "Shift_L" : name);
            const char* mod_name = alt ? XKB_MOD_NAME_ALT : ctrl ? XKB_MOD_NAME_CTRL : XKB_MOD_NAME_SHIFT;
            mods |= 1u << xkb_keymap_mod_get_index(keymap, mod_name);
        }
        const xkb_keycode_t code = keycode_of(keymap, chord);
        // Tested before anything of this chord is pressed, so no key stays down. The keys after it
        // are not typed, but the cleanup below still runs.
        if (code == 0) {
            std::fprintf(stderr, "wayland_keys: no key for %s\n", argv[i]);
            status = 2;
            break;
        }
        for (int h = 0; h < held_count; ++h) {
            wl_proxy_marshal(keyboard, request_key, now_ms(), held_codes[h] - evdev_offset, 1u);
        }
        if (mods) {
            wl_proxy_marshal(keyboard, request_modifiers, mods, 0u, 0u, 0u);
        }
        // The keymap counts from evdev plus 8, the request wants evdev's own number: Escape is 9
        // in the keymap and goes out as 1. The last argument is 1 for down and 0 for up.
        wl_proxy_marshal(keyboard, request_key, now_ms(), code - evdev_offset, 1u);
        // Makes sure the compositor has handled the press before the 30 ms hold begins; otherwise
        // press and release could leave together.
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        wl_proxy_marshal(keyboard, request_key, now_ms(), code - evdev_offset, 0u);
        // Modifiers go up in reverse order, after the key they were held around.
        for (int h = held_count - 1; h >= 0; --h) {
            wl_proxy_marshal(keyboard, request_key, now_ms(), held_codes[h] - evdev_offset, 0u);
        }
        if (mods) {
            wl_proxy_marshal(keyboard, request_modifiers, 0u, 0u, 0u, 0u);
        }
        wl_display_roundtrip(display);
    }
    // wl_proxy_destroy only frees the client's side, so the request that tells the compositor has
    // to go first.
    wl_proxy_marshal(keyboard, request_destroy);
    wl_proxy_destroy(keyboard);
    // Gets the last requests to the compositor, as disconnecting does not flush them.
    wl_display_roundtrip(display);
    wl_proxy_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    close(fd);
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return status;
}
