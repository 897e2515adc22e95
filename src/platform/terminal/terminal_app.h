// Runs twirl in the terminal it was started from: mode 13h in half-block
// characters, the keyboard in raw mode, the end screen printed on exit.
#pragma once

// stdin and stdout are terminals.
bool terminal_available();

// Runs the system in this terminal; returns the process exit status.
int run_in_terminal();
