// What the terminal answers, taken out of its input before the input is
// decoded as keys: what the terminal says is never a key.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

struct TerminalAnswers {
    bool primary_attributes = false;   // DA1 came
    unsigned primary_attributes_count = 0;
    bool sixel = false;                // DA1 lists 4
    bool kitty_graphics = false;       // the graphics query was answered OK
    bool synchronized_output = false;  // DECRPM for 2026: set or reset, so known
    bool direct_colour = false;        // XTGETTCAP RGB or Tc, or SGR 48:2 reported back as set
    bool indexed_colour = false;       // SGR 48:2 reported back as one of the 256
    // Palette colour 1 as asked for with OSC 4: as found, then after it was
    // set to 01/02/03, then after OSC 104 gave it back (the answers so far,
    // each "rgb:..." in hex digits and slashes, at most 3 kept).
    std::string palette_answers[3];
    unsigned palette_answer_count = 0;
    // All three came and say the palette can be set and given back.
    bool palette_colours = false;
    unsigned cell_width = 0;           // in pixels, from CSI 16 t (or the text area over the cells)
    unsigned cell_height = 0;
    unsigned text_width = 0;  // the text area in pixels, from CSI 14 t
    unsigned text_height = 0;
    unsigned sixel_width = 0;  // the largest sixel image, from XTSMGRAPHICS
    unsigned sixel_height = 0;
};

// Splits what comes from the terminal into its answers, which it reads
// into TerminalAnswers, and the rest, the keys typed, which it passes on.
// An answer is a control string (DCS, APC, OSC, to ST or BEL) or one of the
// control sequences that only answers end with (CSI ? ... c, CSI ... $ y,
// CSI ... t, CSI ? ... S); anything else is passed on byte for byte.
class ReplyFilter {
public:
    // Appends to keys the bytes that are not answers; answers are read.
    void feed(const uint8_t* bytes, size_t count, std::string& keys);

    // Holding bytes that the next ones may turn into an answer.
    bool pending() const { return state_ != State::ground; }
    // Inside a control string, which a terminal sends whole but may be cut
    // over reads: waited for longer than a lone ESC.
    bool in_string() const { return state_ == State::string || state_ == State::string_escape; }

    // The wait is over: a lone ESC or a key's CSI so far goes on to the
    // keys, an unfinished control string is dropped.
    void timeout(std::string& keys);

    const TerminalAnswers& answers() const { return answers_; }

    // Longest control string or sequence read; longer ones are consumed to
    // their end and dropped.
    static constexpr size_t max_answer_bytes = 256;

private:
    enum class State { ground, escape, csi, string, string_escape };

    bool step(uint8_t byte, std::string& keys);
    void finish_csi(uint8_t final_byte, std::string& keys);
    void finish_string();

    State state_ = State::ground;
    char kind_ = 0;  // of the string: 'P' DCS, '_' APC, ']' OSC, '^' PM, 'X' SOS
    std::string held_;
    bool overlong_ = false;
    TerminalAnswers answers_;
};
