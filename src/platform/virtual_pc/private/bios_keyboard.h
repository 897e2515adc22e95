// The virtual PC's BIOS keyboard services: the int 09h handler that the
// keyboard filter chains to, and the key buffer behind int 16h.
#pragma once

#include <stdint.h>

class VirtualPcMachine;

namespace bios_keyboard {

// The int 09h handler: reads port 60h, keeps the shift state, files make
// codes as key words, acknowledges the byte and ends the interrupt.
void interrupt_handler();

// Puts a key word into the buffer; false, and nothing filed, when full.
bool file_key(VirtualPcMachine& pc, uint16_t key);

bool key_available(const VirtualPcMachine& pc);
uint16_t take_key(VirtualPcMachine& pc);
uint16_t keys_waiting(const VirtualPcMachine& pc);

// The key word a make code gives under the shift flags: scan code in the
// high byte, character (or 0) in the low byte.
uint16_t key_word(uint8_t scan_code, uint8_t shift_flags);

}  // namespace bios_keyboard
