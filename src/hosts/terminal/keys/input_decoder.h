// Turns the bytes a terminal sends for keys into scan code set 1 bytes, a
// make and a break for each key (a terminal reports no releases), wrapped
// in the makes and breaks of Shift, Ctrl and Alt where the key needs them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// TerminalHost feeds it what the reply filter leaves of the input. A lone
// ESC is the Esc key only once the caller's short wait has passed with
// nothing after it (timeout()); ESC followed by a key is Alt+key.
// Unknown, garbled or over-long sequences and characters outside ASCII
// give no key, or keys other than Esc: the keyboard filter drops them.
class InputDecoder {
public:
    // Decodes bytes; the scan codes of complete keys are appended.
    void feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& scan_codes);

    // The bytes so far end inside an escape sequence (or a lone ESC), which
    // the next bytes may complete.
    bool pending() const { return state_ != State::ground && state_ != State::utf8; }

    // The wait for the rest of a sequence is over: a lone ESC becomes Esc,
    // ESC [ and ESC O become Alt+[ and Alt+O, anything longer is dropped.
    void timeout(std::vector<uint8_t>& scan_codes);

    // Longest parameter text kept for one control sequence; longer ones are
    // consumed to their end and dropped.
    static constexpr size_t max_parameter_bytes = 16;

private:
    enum class State { ground, escape, csi, csi_bracket, ss3, discard, utf8 };

    // Handles one byte; false when the byte ends the current sequence
    // without belonging to it and must be read again from the ground state.
    bool step(uint8_t byte, std::vector<uint8_t>& out);
    void ground(uint8_t byte, unsigned modifiers, std::vector<uint8_t>& out);
    void finish_csi(uint8_t final_byte, std::vector<uint8_t>& out);
    void finish_ss3(uint8_t final_byte, std::vector<uint8_t>& out);

    State state_ = State::ground;
    uint8_t parameters_[max_parameter_bytes] = {};
    size_t parameter_count_ = 0;
    int utf8_remaining_ = 0;
};
