// The terminal's output never holds up the run: a frame is handed over with
// non-blocking writes, and what the terminal cannot take yet is kept and
// written between frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// A frame begun is always finished before the next one starts, so the
// terminal sees whole frames only. TerminalHost owns one, on the program's
// thread: start a frame, write_more while waiting, finish at the end.
class PendingOutput {
public:
    explicit PendingOutput(int fd) : fd_(fd) {}

    // Bytes of the last frame the terminal has not taken yet.
    bool busy() const { return offset_ < bytes_.size(); }

    // Starts writing bytes; only when not busy. Returns false on an error
    // (the terminal is gone).
    bool start(std::string bytes);

    // Writes what the terminal takes now, without waiting.
    bool write_more();

    // Waits until the rest is written (write_all), or until give_up says to
    // stop; false if it did not get through. Called once, as the run ends.
    bool finish(bool (*give_up)());

    // Forgets the rest: the terminal was cleared and is drawn anew.
    void drop();

    uint64_t bytes_written() const { return written_; }

private:
    int fd_;
    std::string bytes_;
    size_t offset_ = 0;
    uint64_t written_ = 0;
};

// For write_all once the run is ending (a terminal that does not read after
// a stop from outside is given a short time, not waited for): false until a stop signal came;
// after it, the terminal has half a second in all, from the first time it
// had no room, to take what is left. Not async-signal-safe.
bool terminal_output_give_up();
