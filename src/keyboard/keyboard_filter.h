// The keyboard filter: while installed, only the Esc press reaches the
// handler that was installed before it (normally the BIOS's).
#pragma once

#include "platform/pc_types.h"

// The previous keyboard handler, as the vector held it at install.
extern FarPointer saved_keyboard_vector;

void install_keyboard_filter();
void remove_keyboard_filter();

// Entered by the keyboard interrupt (IRQ1) while installed; never called by
// the system itself.
void keyboard_filter();
