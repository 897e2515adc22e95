// The run script of the lab: keyboard bytes at given frames, a key typed
// ahead, a frame limit; the rules that read its values from text (the
// lab tool's arguments, the page's parameters); and the player that sends
// it to a virtual PC. The headless host, the browser host and the emulator
// tests play it the same way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class VirtualPc;

struct RunScript {
    // Keyboard bytes that arrive during frame N (0: during start-up), before
    // that frame's key poll.
    std::map<uint64_t, std::vector<uint8_t>> keyboard_bytes;
    // A key is in the BIOS buffer before the program starts.
    bool typed_ahead = false;
    // A run that has not ended after this many frames is halted.
    uint64_t max_frames = 100000;

    void add_esc_at(uint64_t frame);
    void add_bytes_at(uint64_t frame, const std::vector<uint8_t>& bytes);
    size_t byte_count() const { return byte_count_; }

private:
    size_t byte_count_ = 0;
};

// The largest frame number a script names.
constexpr int64_t max_script_frame = 100000000;
// A script read from text holds at most this many keyboard bytes: enough
// for a key at every frame of a long run, and bounded so that a page's
// fixed memory always holds it.
constexpr size_t max_script_bytes = 16384;

// A decimal or 0x-hex number within [low, high], with an optional sign.
std::optional<int64_t> parse_number(const std::string& text, int64_t low, int64_t high);

// "NAME takes a number from LOW to HIGH, not 'TEXT'".
std::string number_error(const std::string& name, int64_t low, int64_t high, const std::string& text);

// The values of a script, each read whole: an Esc at frame N ("N"), bytes
// at frame N ("N:HH[,HH...]", two hex digits at most each), the frame limit
// ("N", at least 1). On a bad value they change nothing and set error to
// one line that starts with name.
bool read_esc_at(const std::string& name, const std::string& text, RunScript& script, std::string& error);
bool read_scancodes(const std::string& name, const std::string& text, RunScript& script, std::string& error);
bool read_max_frames(const std::string& name, const std::string& text, RunScript& script, std::string& error);

// Sends a script's bytes to the machine as its run goes.
class ScriptPlayer {
public:
    explicit ScriptPlayer(const RunScript& script) : script_(script) {}

    // After power-on: the key typed ahead.
    void powered_on(VirtualPc& pc) const;
    // After the upload of a frame: its bytes, in the order given.
    void frame_uploaded(VirtualPc& pc, uint64_t frame) const;

private:
    const RunScript& script_;
};
