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
//
// What it holds is kept from one read to the next and across the end of
// the query round, so an answer cut anywhere is still taken out when the
// rest comes. An ESC in the middle of an answer, followed by a byte that
// goes on with the answer, is an Esc pressed while the answer came: it is
// passed on and the answer read on. A control sequence given up at the end
// of the wait has its tail (parameters, then an answer's final byte) taken
// out if it comes later.
class ReplyFilter {
public:
    // Appends to keys the bytes that are not answers; answers are read.
    void feed(const uint8_t* bytes, size_t count, std::string& keys);

    // Holding bytes that the next ones may turn into an answer.
    bool pending() const { return state_ != State::ground && state_ != State::csi_tail; }

    // What the bytes held wait for, which says how long the caller waits
    // before timeout(): nothing held; a lone ESC, the Esc key unless what
    // follows begins an answer; or the rest of what may be an answer.
    enum class Wait { none, lone_escape, answer };
    Wait wait() const;
    // The last byte held is an ESC that may be the Esc key, as the next
    // byte (or none) tells.
    bool holds_escape() const
    {
        return state_ == State::escape || state_ == State::csi_escape || state_ == State::tail_escape ||
               state_ == State::string_escape;
    }

    // The wait is over: a lone ESC goes on to the keys (the Esc key), a
    // key's CSI so far too, unless an answer may still come: then it is
    // taken for an answer's beginning and dropped. An unfinished control
    // string is dropped.
    void timeout(std::string& keys, bool answer_may_come = false);

    // While the terminal is asked (from the queries to the end of the
    // round), what is not an answer is taken for a garbled one and dropped,
    // except a lone ESC: the Esc key pressed meanwhile.
    void set_asking(bool asking) { asking_ = asking; }

    // One DA1 more asked: the answers are due until as many have come.
    void primary_attributes_asked() { ++primary_attributes_asked_; }
    bool answers_due() const { return answers_.primary_attributes_count < primary_attributes_asked_; }
    // How many answers have been read whole; a caller sees answers still
    // coming by its change.
    unsigned answers_read() const { return answers_read_; }

    const TerminalAnswers& answers() const { return answers_; }

    // Longest control string or sequence read; longer ones are consumed to
    // their end and dropped.
    static constexpr size_t max_answer_bytes = 256;

private:
    // csi_escape, tail_escape and string_escape: an ESC inside a control
    // sequence, inside a given-up sequence's tail, or inside a string.
    enum class State { ground, escape, csi, csi_escape, csi_tail, tail_escape, string, string_escape };

    bool step(uint8_t byte, std::string& keys);
    void pass(std::string& keys, const std::string& bytes) const;
    void pass(std::string& keys, uint8_t byte) const;
    void pass_escape(std::string& keys) const;
    void begin(State state);
    void give_up_csi(std::string& keys, bool answer_may_come = false);
    void finish_csi(uint8_t final_byte, std::string& keys);
    void finish_string();

    State state_ = State::ground;
    char kind_ = 0;  // of the string: 'P' DCS, '_' APC, ']' OSC, '^' PM, 'X' SOS
    std::string held_;
    // Too long, or a stray byte in an answer's sequence: consumed to its
    // end, neither read nor passed on.
    bool spoilt_ = false;
    // An Esc came in the middle, and went on first: the sequence is no
    // longer a key's, only an answer.
    bool interrupted_ = false;
    bool asking_ = false;
    unsigned primary_attributes_asked_ = 0;
    unsigned answers_read_ = 0;
    TerminalAnswers answers_;
};
