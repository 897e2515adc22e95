// What the terminal can show, asked once at the start: one round of
// standard queries (the kitty graphics query, DECRQM for synchronized
// output, XTGETTCAP and DECRQSS for 24-bit colour, the cell and text area
// sizes in pixels, XTSMGRAPHICS for the largest sixel image, OSC 4 for a
// palette colour, and DA1 last, which every terminal answers), read for a
// short while, ending early once DA1 has come; a terminal that told its
// palette colour gets a second round, to see that a colour set is kept and
// given back. The answers, and any that come late, are taken out of the
// input before it is decoded as keys: what the terminal says is never a
// key.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

#include "hosts/common/end_screen_printer.h"
#include "hosts/terminal/picture/blocks/frame_sampler.h"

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

// The query round's bytes: each query, then the SGR state put back, DA1 last.
std::string terminal_queries();

// The second round, for a terminal that told palette colour 1 (as found:
// original): set it, ask for it, give it back with OSC 104, ask again, set
// it to the original anyway (a terminal may not know OSC 104), and DA1.
std::string palette_queries(const std::string& original);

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

// What runs the picture, forced by --terminal=MODE or chosen.
enum class PictureMode { automatic, blocks, sixel, kitty };

struct TerminalEnvironment {
    const char* term = nullptr;       // TERM
    const char* colorterm = nullptr;  // COLORTERM
    bool multiplexer = false;         // TMUX or STY set: inside tmux or screen
};

TerminalEnvironment terminal_environment();

struct TerminalChoice {
    PictureMode mode = PictureMode::blocks;  // never automatic
    ColourDepth depth = ColourDepth::palette256;  // of the half blocks
    bool synchronized = false;  // frames inside synchronized-output blocks
    ColourMode end_screen = ColourMode::ansi16;
    unsigned cell_width = 0;  // in pixels; 0 where not known
    unsigned cell_height = 0;
    unsigned sixel_width = 0;  // the largest sixel image; 0 where not known
    unsigned sixel_height = 0;
};

// Images where the terminal said it shows them and no multiplexer sits in
// between (kitty before sixel), else half blocks. Their colours: the DAC's
// own indices where the palette can be set and given back and no
// multiplexer sits in between; else 24-bit where COLORTERM or the answers
// say so (showing kitty graphics says so too); else 256 colours. The end
// screen: 24-bit likewise, else 256 where TERM or a DECRQSS answer says
// so, the 16 SGR colours only where nothing says more.
TerminalChoice choose_terminal_mode(const TerminalAnswers& answers, const TerminalEnvironment& environment,
                                    PictureMode forced);

// How long the round waits for DA1 at most.
inline constexpr std::chrono::milliseconds query_wait{150};

// Asks the terminal (in raw mode, output non-blocking): first reads the
// keys typed before (appended to typed_ahead, for the program), then sends
// the queries and reads the answers until DA1 or the wait is over (and,
// where the terminal told a palette colour, the second round too). What
// else comes meanwhile is taken for answers too, garbled ones, and
// dropped. Returns the filter, to take out late answers from then on.
ReplyFilter ask_terminal(int input_fd, int output_fd, std::string& typed_ahead,
                         std::chrono::milliseconds wait = query_wait);
