// The PC services of the host builds, carried out on the active virtual PC.
// Every operation is a point at which a pending keyboard interrupt comes in.
#include <type_traits>

#include "bios_keyboard.h"
#include "platform/pc.h"
#include "virtual_pc_machine.h"

namespace {


// Carries out one operation: interrupts come in at its entry, and a halt
// that a host asked for takes effect at its end. Nothing here needs
// destroying, so the jump that a halt makes may leave it.
template <typename Body>
auto operation(Body body)
{
    VirtualPcMachine& pc = VirtualPcMachine::active();
    pc.operation_entry();
    if constexpr (std::is_void_v<decltype(body(pc))>) {
        body(pc);
        pc.operation_exit();
    } else {
        const auto result = body(pc);
        pc.operation_exit();
        return result;
    }
}

}  // namespace

void set_video_mode(uint8_t mode)
{
    operation([mode](VirtualPcMachine& pc) { pc.set_mode(mode); });
}

void set_cursor_position(uint8_t page, uint8_t row, uint8_t column)
{
    operation([=](VirtualPcMachine& pc) { pc.set_cursor(page, row, column); });
}

bool key_waiting()
{
    return operation([](VirtualPcMachine& pc) { return bios_keyboard::key_available(pc); });
}

uint16_t read_key()
{
    return operation([](VirtualPcMachine& pc) {
        // Like the BIOS, wait with interrupts enabled until a key comes.
        while (!bios_keyboard::key_available(pc)) {
            if (!pc.wait_for_input()) {
                pc.halt("read_key waits for a key that never comes");
            }
            const bool enabled = pc.interrupts_enabled();
            pc.set_interrupts(true);
            pc.operation_entry();
            pc.set_interrupts(enabled);
        }
        return bios_keyboard::take_key(pc);
    });
}

void terminate_program(uint8_t exit_code)
{
    VirtualPcMachine& pc = VirtualPcMachine::active();
    pc.operation_entry();
    pc.terminate(exit_code);
}

void upload_palette(const Palette& palette)
{
    operation([&palette](VirtualPcMachine& pc) {
        pc.port_out(0x3C8, 0);
        pc.port_out_string(0x3C9, palette, palette_bytes);
        pc.palette_upload_done();
    });
}

FarBytes vga_frame_buffer()
{
    return operation(
        [](VirtualPcMachine& pc) { return FarBytes(pc.mutable_memory() + VirtualPcMachine::frame_buffer_address); });
}

FarBytes text_video_memory()
{
    return operation([](VirtualPcMachine& pc) { return FarBytes(pc.mutable_memory() + VirtualPcMachine::text_memory_address); });
}

void disable_interrupts()
{
    operation([](VirtualPcMachine& pc) { pc.set_interrupts(false); });
}

void enable_interrupts()
{
    operation([](VirtualPcMachine& pc) { pc.set_interrupts(true); });
}

uint16_t read_keyboard_vector_offset()
{
    return operation([](VirtualPcMachine& pc) { return pc.read_word(keyboard_vector_address); });
}

uint16_t read_keyboard_vector_segment()
{
    return operation([](VirtualPcMachine& pc) { return pc.read_word(keyboard_vector_address + 2); });
}

void write_keyboard_vector_offset(uint16_t offset)
{
    operation([offset](VirtualPcMachine& pc) { pc.write_vector_word(keyboard_vector_address, offset); });
}

void write_keyboard_vector_segment(uint16_t segment)
{
    operation([segment](VirtualPcMachine& pc) { pc.write_vector_word(keyboard_vector_address + 2, segment); });
}

FarPointer interrupt_handler_address(InterruptHandler handler)
{
    return operation([handler](VirtualPcMachine& pc) { return pc.register_handler(handler); });
}

uint8_t read_scan_code()
{
    return operation([](VirtualPcMachine& pc) { return pc.port_in(0x60); });
}

uint8_t read_system_control_port()
{
    return operation([](VirtualPcMachine& pc) { return pc.port_in(0x61); });
}

void write_system_control_port(uint8_t value)
{
    operation([value](VirtualPcMachine& pc) { pc.port_out(0x61, value); });
}

void end_of_interrupt()
{
    operation([](VirtualPcMachine& pc) { pc.port_out(0x20, 0x20); });
}

void chain_interrupt(FarPointer handler)
{
    operation([handler](VirtualPcMachine& pc) { pc.call_handler(handler); });
}
