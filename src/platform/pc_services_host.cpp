// The PC services of the host builds, carried out on the active virtual PC.
// Every operation is a point at which a pending keyboard interrupt comes in.
#include "platform/bios_keyboard.h"
#include "platform/pc.h"
#include "platform/virtual_pc.h"

namespace {

// Each vector takes four bytes, so entry 09h lies at 24h: the offset word at 24h, the segment word
// at 26h.
constexpr uint32_t keyboard_vector_address = 0x09 * 4;

// Brackets one operation: interrupts come in at its entry, and a halt that a
// back end asked for takes effect at its end.
class Operation {
public:
    // The entry step may run the keyboard handler, which calls these services itself, so
    // operations can nest.
    Operation() : pc_(VirtualPc::active()) { pc_.operation_entry(); }
    VirtualPc& pc() { return pc_; }
    // No destructor does this: each service must call it after its work, or a requested halt does
    // not take effect there.
    void done() { pc_.operation_exit(); }

private:
    VirtualPc& pc_;
};

}  // namespace

void set_video_mode(uint8_t mode)
{
    Operation op;
    op.pc().set_mode(mode);
    op.done();
}

void set_cursor_position(uint8_t page, uint8_t row, uint8_t column)
{
    Operation op;
    op.pc().set_cursor(page, row, column);
    op.done();
}

bool key_waiting()
{
    Operation op;
    const bool waiting = bios_keyboard::key_available(op.pc());
    op.done();
    return waiting;
}

uint16_t read_key()
{
    Operation op;
    VirtualPc& pc = op.pc();
    // Like the BIOS, wait with interrupts enabled until a key comes.
    while (!bios_keyboard::key_available(pc)) {
        // False means that no input can come any more, so the run is halted instead of looping
        // forever.
        if (!pc.wait_for_input()) {
            pc.halt("read_key waits for a key that never comes");
        }
        // Interrupts are forced on just for this one entry, so that a pending keyboard interrupt
        // can get in and fill the buffer even if the caller had them disabled. The caller's
        // setting is then put back and the buffer tested again.
        const bool enabled = pc.interrupts_enabled();
        pc.set_interrupts(true);
        pc.operation_entry();
        pc.set_interrupts(enabled);
    }
    const uint16_t key = bios_keyboard::take_key(pc);
    op.done();
    return key;
}

void terminate_program(uint8_t exit_code)
{
    // This function never returns, so an Operation's done() would never be reached; the entry step
    // is made directly.
    VirtualPc& pc = VirtualPc::active();
    pc.operation_entry();
    pc.terminate(exit_code);
}

void upload_palette(const Palette& palette)
{
    Operation op;
    VirtualPc& pc = op.pc();
    // The index is set once, as the DAC moves to the next colour by itself after three data bytes:
    // palette[0] to palette[2] go to colour 0, palette[3] is the red of colour 1.
    pc.port_out(0x3C8, 0);
    for (size_t i = 0; i < palette_bytes; ++i) {
        pc.port_out(0x3C9, palette[i]);
    }
    // Comes after the last byte, so that the back end sees a complete palette, and before done(),
    // so that a halt it asks for in response takes effect in this call.
    pc.palette_upload_done();
    op.done();
}

FarBytes vga_frame_buffer()
{
    Operation op;
    const FarBytes memory(op.pc().mutable_memory() + VirtualPc::frame_buffer_address);
    op.done();
    return memory;
}

FarBytes text_video_memory()
{
    Operation op;
    const FarBytes memory(op.pc().mutable_memory() + VirtualPc::text_memory_address);
    op.done();
    return memory;
}

void disable_interrupts()
{
    Operation op;
    // A pending interrupt may still come in at this call's own entry, before the flag is cleared.
    op.pc().set_interrupts(false);
    op.done();
}

void enable_interrupts()
{
    Operation op;
    op.pc().set_interrupts(true);
    op.done();
}

uint16_t read_keyboard_vector_offset()
{
    Operation op;
    const uint16_t value = op.pc().read_word(keyboard_vector_address);
    op.done();
    return value;
}

uint16_t read_keyboard_vector_segment()
{
    Operation op;
    const uint16_t value = op.pc().read_word(keyboard_vector_address + 2);
    op.done();
    return value;
}

void write_keyboard_vector_offset(uint16_t offset)
{
    Operation op;
    // Changes only half of the vector. Until the segment word is written too, the entry mixes old
    // and new, so the caller must keep interrupts disabled across both calls.
    op.pc().write_vector_word(keyboard_vector_address, offset);
    op.done();
}

void write_keyboard_vector_segment(uint16_t segment)
{
    Operation op;
    op.pc().write_vector_word(keyboard_vector_address + 2, segment);
    op.done();
}

FarPointer interrupt_handler_address(InterruptHandler handler)
{
    Operation op;
    const FarPointer address = op.pc().register_handler(handler);
    op.done();
    return address;
}

uint8_t read_scan_code()
{
    Operation op;
    const uint8_t value = op.pc().port_in(0x60);
    op.done();
    return value;
}

uint8_t read_system_control_port()
{
    Operation op;
    const uint8_t value = op.pc().port_in(0x61);
    op.done();
    return value;
}

void write_system_control_port(uint8_t value)
{
    Operation op;
    op.pc().port_out(0x61, value);
    op.done();
}

void end_of_interrupt()
{
    Operation op;
    // Until the controller gets this command, it holds back further keyboard interrupts.
    op.pc().port_out(0x20, 0x20);
    op.done();
}

void chain_interrupt(FarPointer handler)
{
    Operation op;
    op.pc().call_handler(handler);
    op.done();
}
