// The terminal taken over for the run, and given back on every way out:
// raw keyboard, alternate screen, hidden cursor. Signals that end the run
// are turned into requests the back end sees between frames; crash
// signals restore the terminal and then take their default action; a stop
// (SIGTSTP) gives the terminal back until the process is continued.
#pragma once

// Raw mode, alternate screen, hidden cursor, no autowrap, the screen
// cleared; installs the signal handlers. Returns false (errno set, nothing
// changed) when the terminal's modes cannot be read or set.
bool enter_terminal_session(int input_fd, int output_fd);

// Gives the terminal back as it was (modes, cursor, main screen), drops
// keys typed but not read, and removes the handlers but those of the stop
// signals. Harmless when not entered or already left.
void leave_terminal_session();

// Removes the stop signals' handlers too: kept until then, so a SIGTERM
// while the end screen is printed does not cut it short.
void end_stop_signal_handling();

// SIGTERM, SIGHUP or SIGINT arrived since the session was entered.
bool terminal_stop_requested();

// Takes the note that the terminal's size changed, or that it must be
// drawn anew after a stop and continue.
bool terminal_take_redraw_request();
