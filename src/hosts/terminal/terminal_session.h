// The terminal taken over for the run, and given back on every way out:
// raw keyboard, alternate screen, hidden cursor. Crash signals restore the
// terminal and then take their default action; a stop (SIGTSTP) gives the
// terminal back until the process is continued. The signals that end a run
// are the shared stop signals, which the program installs.
#pragma once

// Raw mode, alternate screen, hidden cursor, no autowrap, the screen
// cleared; installs the signal handlers. Returns false (errno set, nothing
// changed) when the terminal's modes cannot be read or set.
bool enter_terminal_session(int input_fd, int output_fd);

// Gives the terminal back as it was (modes, cursor, main screen), drops
// keys typed but not read, and removes the handlers. Harmless when not
// entered or already left.
void leave_terminal_session();

// Takes the note that the terminal's size changed, or that it must be
// drawn anew after a stop and continue.
bool terminal_take_redraw_request();
