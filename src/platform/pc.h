// The PC services the system drives: BIOS video and keyboard, DOS
// termination, the VGA, and the keyboard interrupt hardware. The system
// reaches the machine through nothing else, and calls them from its one
// thread: demo_main, show_exit_screen and the keyboard filter (which runs as
// the keyboard interrupt). Each platform provides them: platform/dos as BIOS
// and DOS calls and port I/O, platform/virtual_pc on its machine, where a
// pending keyboard interrupt comes in at the entry of every call and a
// MachineEvents hook (the host) may run inside upload_palette,
// set_video_mode, read_key and terminate_program. A service never calls back
// into the system, except chain_interrupt and a delivered interrupt, which
// run the handler a vector holds.
#pragma once

#include "platform/far_memory.h"
#include "platform/pc_types.h"

// --- BIOS video (int 10h) -------------------------------------------------

// demo_main (13h) and show_exit_screen (03h): afterwards the screen is in that
// mode and cleared; 03h shows the standard text colours.
void set_video_mode(uint8_t mode);

// show_exit_screen: the cursor stands at that cell of the page, from 0.
void set_cursor_position(uint8_t page, uint8_t row, uint8_t column);

// --- BIOS keyboard (int 16h) ----------------------------------------------

// poll_keyboard: true when the BIOS key buffer holds a key; the key stays.
bool key_waiting();

// poll_keyboard, only after key_waiting said yes: the oldest key is removed
// at once. The key word is returned for completeness; the system ignores it.
uint16_t read_key();

// --- DOS (int 21h) --------------------------------------------------------

// show_exit_screen: the program ends with this exit code; never returns.
[[noreturn]] void terminate_program(uint8_t exit_code);

// --- VGA ------------------------------------------------------------------

// step_fade and start-up: when it returns, all 256 DAC colours hold the
// palette's values (index 0 to 3C8h, 768 bytes to 3C9h); no retrace wait.
void upload_palette(const Palette& palette);

// demo_main and render_rotozoom: the mode 13h frame at A000h:0; writes show
// at once.
FarBytes vga_frame_buffer();

// show_exit_screen: text page 0 at B800h:0; writes show at once.
FarBytes text_video_memory();

// --- Keyboard interrupt hardware -------------------------------------------

// The keyboard filter's install and removal: no interrupt comes between them.
void disable_interrupts();
void enable_interrupts();

// Entry 09h of the interrupt vector table (address 24h): its offset word and
// its segment word, read and written one word at a time by the filter's
// install and removal. The handler it points at is entered on every keyboard
// interrupt, with interrupts disabled.
uint16_t read_keyboard_vector_offset();
uint16_t read_keyboard_vector_segment();
void write_keyboard_vector_offset(uint16_t offset);
void write_keyboard_vector_segment(uint16_t segment);

// install_keyboard_filter: the far address under which the platform enters
// this handler when a vector holds it.
FarPointer interrupt_handler_address(InterruptHandler handler);

// keyboard_filter: port 60h; the keyboard's byte (scan code set 1), the same
// byte again if read before the acknowledge.
uint8_t read_scan_code();

// keyboard_filter: port 61h. Writing the value read with bit 7 set, then the
// value read, acknowledges the keyboard byte.
uint8_t read_system_control_port();
void write_system_control_port(uint8_t value);

// keyboard_filter: 20h to port 20h; the interrupt controller delivers
// further interrupts.
void end_of_interrupt();

// keyboard_filter: the handler runs as if the interrupt had come to it, with
// the same return frame and registers; the filter returns right after it.
void chain_interrupt(FarPointer handler);
