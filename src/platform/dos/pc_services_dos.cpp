// The PC services on a real PC under DOS: BIOS and DOS calls, the VGA DAC
// and the keyboard hardware, each a few instructions.
#include "platform/dos/interrupt_entry.h"
#include "platform/pc.h"

namespace {

constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr uint16_t keyboard_data_port = 0x60;
constexpr uint16_t system_control_port = 0x61;
constexpr uint16_t interrupt_controller_port = 0x20;
constexpr uint8_t end_of_interrupt_command = 0x20;
constexpr uint16_t keyboard_vector_offset_address = keyboard_vector_address;

uint8_t port_in(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void port_out(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The interrupt vector table's words, in segment 0.
uint16_t read_vector_word(uint16_t address)
{
    uint16_t value;
    asm volatile("xorw %0, %0\n\t"
                 "movw %0, %%gs\n\t"
                 "movw %%gs:(%1), %0"
                 : "=&r"(value)
                 : "r"(static_cast<uint32_t>(address))
                 : "memory");
    return value;
}

void write_vector_word(uint16_t address, uint16_t value)
{
    uint16_t zero;
    asm volatile("xorw %0, %0\n\t"
                 "movw %0, %%gs\n\t"
                 "movw %w2, %%gs:(%1)"
                 : "=&r"(zero)
                 : "r"(static_cast<uint32_t>(address)), "r"(value)
                 : "memory");
}

// BIOS calls. A BIOS keeps only what its interface promises, and code written
// for 16-bit callers may leave anything in the upper halves of the 32-bit
// registers, so each call gives up every general register: the ones that
// carry values as 32-bit operands, the rest as clobbers. What the compiler
// cannot give up is kept on the stack: ebp, and ds and es, which some BIOS
// functions return pointers in and the compiled code takes as its own.
uint16_t bios_video(uint16_t ax, uint16_t bx, uint16_t dx)
{
    uint32_t eax = ax;
    uint32_t ebx = bx;
    uint32_t edx = dx;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(eax), "+b"(ebx), "+d"(edx)
                 :
                 : "ecx", "esi", "edi", "cc", "memory");
    return static_cast<uint16_t>(eax);
}

// int 16h: the function in ah; ax and the zero flag come back.
uint16_t bios_keyboard(uint16_t function, bool& zero_flag)
{
    uint32_t eax = function;
    bool zero;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x16\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(eax), "=@ccz"(zero)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    zero_flag = zero;
    return static_cast<uint16_t>(eax);
}

}  // namespace

void set_video_mode(uint8_t mode)
{
    bios_video(mode, 0, 0);
}

void set_cursor_position(uint8_t page, uint8_t row, uint8_t column)
{
    bios_video(0x0200, static_cast<uint16_t>(page << 8), static_cast<uint16_t>(row << 8 | column));
}

bool key_waiting()
{
    bool none;
    bios_keyboard(0x0100, none);
    return !none;
}

uint16_t read_key()
{
    bool unused;
    return bios_keyboard(0x0000, unused);
}

void terminate_program(uint8_t exit_code)
{
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | exit_code)) : "memory");
    __builtin_unreachable();
}

void upload_palette(const Palette& palette)
{
    port_out(dac_write_index_port, 0);
    const uint8_t* next = palette;
    uint16_t count = palette_bytes;
    asm volatile("1:\n\t"
                 "lodsb\n\t"
                 "outb %%al, %%dx\n\t"
                 "loop 1b"
                 : "+S"(next), "+c"(count)
                 : "d"(dac_data_port)
                 : "eax", "memory");
}

FarBytes vga_frame_buffer()
{
    return FarBytes::at_segment(0xA000);
}

FarBytes text_video_memory()
{
    return FarBytes::at_segment(0xB800);
}

void disable_interrupts()
{
    asm volatile("cli" : : : "memory");
}

void enable_interrupts()
{
    asm volatile("sti" : : : "memory");
}

uint16_t read_keyboard_vector_offset()
{
    return read_vector_word(keyboard_vector_offset_address);
}

uint16_t read_keyboard_vector_segment()
{
    return read_vector_word(keyboard_vector_offset_address + 2);
}

void write_keyboard_vector_offset(uint16_t offset)
{
    write_vector_word(keyboard_vector_offset_address, offset);
}

void write_keyboard_vector_segment(uint16_t segment)
{
    write_vector_word(keyboard_vector_offset_address + 2, segment);
}

FarPointer interrupt_handler_address(InterruptHandler handler)
{
    dos_interrupt_handler = handler;
    return dos_interrupt_entry_address();
}

uint8_t read_scan_code()
{
    return port_in(keyboard_data_port);
}

uint8_t read_system_control_port()
{
    return port_in(system_control_port);
}

void write_system_control_port(uint8_t value)
{
    port_out(system_control_port, value);
}

void end_of_interrupt()
{
    port_out(interrupt_controller_port, end_of_interrupt_command);
}

void chain_interrupt(FarPointer handler)
{
    dos_chain_target = handler;
    dos_chain_requested = 1;
}
