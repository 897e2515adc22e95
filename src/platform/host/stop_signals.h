// SIGINT, SIGTERM and SIGHUP ask the run to end promptly through the
// system's own shutdown; the handlers only raise a flag that the back end
// looks at once a frame.
#pragma once

#include <csignal>

// Installs the handlers; the flag is nonzero once one of them came.
const volatile std::sig_atomic_t* install_stop_signals();

// Puts the default handlers back.
void restore_stop_signals();
