// Runs a program in the terminal it was started from: mode 13h in
// half-block characters, the keyboard in raw mode, the end screen printed
// on exit.
#pragma once

#include "hosts/terminal/ask/reply_filter.h"

// stdin and stdout are terminals.
bool terminal_available();

// Runs entry in this terminal; returns the process exit status: the
// program's exit code when it ended itself, 1 when the terminal could not
// be used or the machine stopped otherwise (a message on stderr), 2 when
// stdin or stdout is not a terminal. With stats, one line of drawing
// figures (frames, rate, bytes per frame) follows on stderr. The terminal
// is asked what it shows first; mode, unless automatic, is used whatever
// it answers.
int run_in_terminal(void (*entry)(), bool stats, PictureMode mode = PictureMode::automatic);

// The name a mode goes by on the command line and in --stats.
const char* picture_mode_name(PictureMode mode);
