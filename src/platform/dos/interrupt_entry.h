// How the keyboard interrupt enters the system on DOS: a small entry routine
// saves the interrupted state, switches to a stack of its own and calls the
// system's handler; on return it either irets or, when the handler chained,
// jumps to the chained handler with the interrupt's frame untouched.
#pragma once

#include "platform/pc_types.h"

extern "C" {
// The handler the entry routine calls.
extern InterruptHandler dos_interrupt_handler;
// Set by chain_interrupt: where the entry routine jumps instead of iret.
extern FarPointer dos_chain_target;
extern uint8_t dos_chain_requested;
}

// The far address of the entry routine, for the interrupt vector.
FarPointer dos_interrupt_entry_address();
