/*
 * Emulates the PC that a program runs on: memory with its interrupt vectors and BIOS data, the
 * DAC, the I/O ports and the keyboard interrupt. run() powers on and calls the entry routine;
 * control comes back by longjmp, as terminate(), halt() and an accepted halt request all finish in
 * end_run(). Interrupts are delivered at operation_entry() and requested halts are taken at
 * operation_exit(), so a service's own work between the two is not cut short by either.
 */
#include "virtual_pc_machine.h"

#include <csetjmp>
#include <cstring>
#include <memory>

#include "bios_data_area.h"
#include "bios_keyboard.h"
#include "keyboard_controller.h"

namespace {

// Set by run() and null again when it ends, so active() may be called only during a run. There is
// one for the whole program, so two machines' runs must not overlap.
VirtualPcMachine* active_pc = nullptr;

constexpr uint16_t program_code_segment = 0x1000;

}  // namespace

VirtualPcMachine::VirtualPcMachine(VirtualPc& view) : keyboard_(std::make_unique<KeyboardController>()), view_(view)
{
    power_on();
}

VirtualPcMachine::~VirtualPcMachine() = default;

VirtualPcMachine& VirtualPcMachine::active()
{
    return *active_pc;
}

// Runs in the constructor and again at each run(), so state from an earlier run is lost. The
// vector observer stays in place, but is not told of the BIOS vector, whose bytes are stored
// directly.
void VirtualPcMachine::power_on()
{
    std::memset(memory_, 0, sizeof memory_);
    std::memset(dac_, 0, sizeof dac_);
    std::memset(last_palette_sent_, 0, sizeof last_palette_sent_);
    dac_write_index_ = 0;
    palette_uploads_ = 0;
    interrupts_enabled_ = true;
    in_interrupt_ = false;
    *keyboard_ = KeyboardController();
    handler_count_ = 0;
    ctrl_alt_del_presses_ = 0;
    pending_halt_.clear();
    outcome_ = Outcome();

    // The BIOS's keyboard handler is in place; the key buffer is empty; the
    // machine is in text mode, as DOS leaves it.
    handlers_[handler_count_++] = {bios_keyboard_handler, bios_keyboard::interrupt_handler};
    memory_[keyboard_vector_address] = static_cast<uint8_t>(bios_keyboard_handler.offset);
    memory_[keyboard_vector_address + 1] = static_cast<uint8_t>(bios_keyboard_handler.offset >> 8);
    memory_[keyboard_vector_address + 2] = static_cast<uint8_t>(bios_keyboard_handler.segment);
    memory_[keyboard_vector_address + 3] = static_cast<uint8_t>(bios_keyboard_handler.segment >> 8);
    // Equal head and tail mean an empty buffer. Only the low bytes are stored, as the memset left
    // the high ones 0.
    memory_[bda::key_buffer_head] = bda::key_buffer_start;
    memory_[bda::key_buffer_tail] = bda::key_buffer_start;
    set_mode(0x03);
}

VirtualPcMachine::Outcome VirtualPcMachine::run(MachineEvents& events, void (*entry)())
{
    power_on();
    // Set after power_on(), so that its set_mode() is not reported to this listener and powered_on
    // is the first event it gets.
    events_ = &events;
    active_pc = this;
    std::jmp_buf jump;
    jump_ = &jump;
    events.powered_on(view_);
    // The program's frames hold nothing that needs destroying, so leaving
    // them by a jump is the host's form of the program ending.
    if (setjmp(jump) == 0) {
        // Keys typed ahead reach the BIOS before the program starts.
        deliver_interrupts();
        if (pending_halt_.empty()) {
            entry();
        }
        halt("the program returned from its entry point");
    }
    // Reached only by the jump, since halt() does not return. The buffer is a local of this call,
    // so the pointer to it must not outlive it.
    jump_ = nullptr;
    active_pc = nullptr;
    events_ = nullptr;
    return outcome_;
}

void VirtualPcMachine::request_halt(const std::string& reason)
{
    // The first reason wins. An empty one is replaced, because an empty pending_halt_ means that
    // nothing was requested.
    if (pending_halt_.empty()) {
        pending_halt_ = reason.empty() ? "halted" : reason;
    }
}

void VirtualPcMachine::halt(const char* reason)
{
    outcome_.terminated = false;
    outcome_.halt_reason = reason;
    end_run();
}

// Never returns: it jumps into run() without running the destructors of the frames between. It
// needs run()'s jump buffer, so it works only during a run.
void VirtualPcMachine::end_run()
{
    std::longjmp(*static_cast<std::jmp_buf*>(jump_), 1);
}

void VirtualPcMachine::terminate(uint8_t exit_code)
{
    outcome_.terminated = true;
    outcome_.exit_code = exit_code;
    // Reported before the jump, while the run still stands. A halt requested by this handler has
    // no effect, as the run ends at once and the next power-on clears the request.
    if (events_) {
        events_->program_terminated(view_, exit_code);
    }
    end_run();
}

void VirtualPcMachine::operation_entry()
{
    deliver_interrupts();
}

void VirtualPcMachine::operation_exit()
{
    if (!pending_halt_.empty()) {
        outcome_.terminated = false;
        outcome_.halt_reason = pending_halt_;
        pending_halt_.clear();
        end_run();
    }
}

void VirtualPcMachine::deliver_interrupts()
{
    // interrupts_enabled_ stands for the processor's IF; in_interrupt_ also keeps a handler from
    // being nested if it turns interrupts on itself.
    while (interrupts_enabled_ && !in_interrupt_) {
        keyboard_->latch_next();
        if (!keyboard_->irq_deliverable()) {
            return;
        }
        keyboard_->irq_taken();
        // The processor clears IF on entry; the handler's iret restores it.
        in_interrupt_ = true;
        interrupts_enabled_ = false;
        // Looked up for each interrupt, so a handler the program has installed serves the very
        // next byte.
        call_handler(vector(0x09));
        interrupts_enabled_ = true;
        in_interrupt_ = false;
    }
}

void VirtualPcMachine::keyboard_send(uint8_t byte)
{
    keyboard_->send(byte);
}

FarPointer VirtualPcMachine::register_handler(InterruptHandler handler)
{
    // A function registered twice gets its first address back and uses no second slot.
    for (size_t i = 0; i < handler_count_; ++i) {
        if (handlers_[i].handler == handler) {
            return handlers_[i].address;
        }
    }
    if (handler_count_ == max_handlers) {
        halt("too many interrupt handlers");
    }
    // Handlers are host functions, so each gets a made-up address for the vector table to hold,
    // which call_handler() turns back into the function. The BIOS has slot 0, so the first one
    // registered is at 1000:0110 and the next at 1000:0120.
    const FarPointer address = {static_cast<uint16_t>(0x0100 + 0x10 * handler_count_), program_code_segment};
    handlers_[handler_count_++] = {address, handler};
    return address;
}

void VirtualPcMachine::call_handler(FarPointer address)
{
    for (size_t i = 0; i < handler_count_; ++i) {
        if (handlers_[i].address.offset == address.offset && handlers_[i].address.segment == address.segment) {
            handlers_[i].handler();
            return;
        }
    }
    halt("jumped to an address that holds no handler");
}

uint8_t VirtualPcMachine::port_in(uint16_t port)
{
    switch (port) {
    case 0x60: return keyboard_->data();
    case 0x61: return keyboard_->control();
    default: return 0xFF;
    }
}

void VirtualPcMachine::port_out(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x20:
        // The non-specific end-of-interrupt command; other values sent to this port are ignored.
        if (value == 0x20) {
            keyboard_->end_of_interrupt();
        }
        break;
    case 0x61: keyboard_->write_control(value); break;
    // The port takes a colour number, the index counts bytes: colour 255 gives 765, the start of
    // the last triple.
    case 0x3C8: dac_write_index_ = static_cast<uint16_t>(value * 3u); break;
    case 0x3C9: dac_write(value); break;
    default: break;
    }
}

void VirtualPcMachine::dac_write(uint8_t value)
{
    // The DAC keeps 6 bits, the other copy the byte as sent: 0xFF is stored as 0x3F and 0xFF. The
    // index then wraps to 0 after the last byte, so it stays inside both arrays.
    dac_[dac_write_index_] = value & 0x3F;
    last_palette_sent_[dac_write_index_] = value;
    dac_write_index_ = dac_write_index_ + 1u == palette_bytes ? 0 : static_cast<uint16_t>(dac_write_index_ + 1u);
}

void VirtualPcMachine::port_out_string(uint16_t port, const uint8_t* bytes, size_t count)
{
    // The palette upload is a whole frame's worth of DAC writes.
    if (port == 0x3C9) {
        for (size_t i = 0; i < count; ++i) {
            dac_write(bytes[i]);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        port_out(port, bytes[i]);
    }
}

void VirtualPcMachine::palette_upload_done()
{
    // The DAC writes do not count uploads themselves. The total goes up first, so the handler
    // reads the new one.
    ++palette_uploads_;
    if (events_) {
        events_->palette_uploaded(view_);
    }
}

bool VirtualPcMachine::wait_for_input()
{
    return events_ && events_->wait_for_input(view_);
}

void VirtualPcMachine::set_mode(uint8_t mode_byte)
{
    // Bit 7 of the mode byte asks the BIOS to keep the video memory.
    last_mode_byte_ = mode_byte;
    // Mode byte 0x93 records mode 0x13 and clears nothing.
    const uint8_t mode = mode_byte & 0x7F;
    const bool clear = !(mode_byte & 0x80);
    memory_[bda::video_mode] = mode;
    memory_[bda::cursor_page0] = 0;
    memory_[bda::cursor_page0 + 1] = 0;
    if (clear && mode == 0x13) {
        std::memset(memory_ + frame_buffer_address, 0, 0x10000);
    } else if (clear) {
        for (uint32_t i = 0; i < 0x8000; i += 2) {
            // A blank cell is a space in light grey on black; zeroing would leave the attribute
            // black on black.
            memory_[text_memory_address + i] = ' ';
            memory_[text_memory_address + i + 1] = 0x07;
        }
    }
    if (events_) {
        events_->video_mode_set(view_);
    }
}

void VirtualPcMachine::set_cursor(uint8_t page, uint8_t row, uint8_t column)
{
    // The BIOS data holds eight pairs, column first, so a higher page would overwrite what
    // follows. Page 1 uses bytes 2 and 3.
    if (page < 8) {
        memory_[bda::cursor_page0 + 2u * page] = column;
        memory_[bda::cursor_page0 + 2u * page + 1] = row;
    }
}

void VirtualPcMachine::write_vector_word(uint32_t address, uint16_t value)
{
    memory_[address] = static_cast<uint8_t>(value);
    memory_[address + 1] = static_cast<uint8_t>(value >> 8);
    // Called once the word is in memory, so the observer can read it back.
    if (vector_observer_) {
        vector_observer_(vector_observer_context_, address, value);
    }
}

uint16_t VirtualPcMachine::read_word(uint32_t address) const
{
    return static_cast<uint16_t>(memory_[address] | (memory_[address + 1] << 8));
}

FarPointer VirtualPcMachine::vector(uint8_t number) const
{
    // Four bytes a vector, offset before segment: vector 9 is read from addresses 36 and 38.
    return {read_word(number * 4u), read_word(number * 4u + 2)};
}

void VirtualPcMachine::observe_vector_writes(VectorWriteObserver observer, void* context)
{
    // There is one observer: a later call replaces it, and null turns it off.
    vector_observer_ = observer;
    vector_observer_context_ = context;
}

uint8_t VirtualPcMachine::video_mode() const
{
    return memory_[bda::video_mode];
}

uint8_t VirtualPcMachine::cursor_row() const
{
    return memory_[bda::cursor_page0 + 1];
}

uint8_t VirtualPcMachine::cursor_column() const
{
    return memory_[bda::cursor_page0];
}

size_t VirtualPcMachine::bios_keys_waiting() const
{
    return bios_keyboard::keys_waiting(*this);
}

uint8_t VirtualPcMachine::bios_shift_flags() const
{
    return memory_[bda::shift_flags];
}
