// Runs a program in the terminal it was started from: the terminal asked
// what it shows, mode 13h drawn in the picture mode chosen, the keyboard in
// raw mode, the end screen printed on exit.
#pragma once

#include "hosts/terminal/picture/picture_modes.h"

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
