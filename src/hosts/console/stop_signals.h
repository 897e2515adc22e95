// SIGINT, SIGTERM and SIGHUP ask the run to end promptly through the
// system's own shutdown; the handlers only raise a flag that the hosts look
// at once a frame. Installed without SA_RESTART, so a write or wait that
// the signal interrupts returns and the flag is seen at once.
#pragma once

// Installs the handlers and clears the flag.
void install_stop_signals();

// One of the signals came since the handlers were installed.
bool stop_signal_received();

// Puts back the handlers that were there before.
void restore_stop_signals();
