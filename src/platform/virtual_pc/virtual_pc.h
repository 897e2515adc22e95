// The virtual PC that the host builds run the system on: a megabyte of
// real-mode memory (interrupt vectors, BIOS data area, video memory), the
// VGA DAC, the keyboard and interrupt controllers, and a BIOS keyboard
// handler. Interrupts come only at the entry of a platform operation, so a
// run with the same input is the same run every time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/virtual_pc/machine_events.h"
#include "platform/pc_types.h"

class KeyboardController;  // the machine's own (private/keyboard_controller.h)
class VirtualPc;

// The whole machine. Its public side is the machine's own: what its BIOS,
// DOS and device code use (the PC services, the BIOS keyboard handler, an
// emulated processor) and the tests of them. Hosts see it as a VirtualPc.
class VirtualPcMachine {
public:
    static constexpr uint32_t memory_bytes = 1u << 20;
    static constexpr uint32_t frame_buffer_address = 0xA0000;
    static constexpr uint32_t text_memory_address = 0xB8000;
    static constexpr FarPointer bios_keyboard_handler = {0xE987, 0xF000};

    struct Outcome {
        bool terminated = false;  // the program ended itself
        uint8_t exit_code = 0;
        std::string halt_reason;  // why the machine stopped otherwise
    };

    VirtualPcMachine(const VirtualPcMachine&) = delete;
    VirtualPcMachine& operator=(const VirtualPcMachine&) = delete;

    // Powers the machine on, starts the entry routine, and returns when the
    // program has terminated or the machine was halted.
    Outcome run(MachineEvents& events, void (*entry)());

    // Stops the run at the end of the current platform operation; for a host
    // that gives up (frame limit, closed window with no way to finish).
    void request_halt(const std::string& reason);

    // --- what a host sees ---
    const uint8_t* memory() const { return memory_; }
    const uint8_t* frame_buffer() const { return memory_ + frame_buffer_address; }
    const uint8_t* text_memory() const { return memory_ + text_memory_address; }
    uint8_t video_mode() const;
    // The mode byte of the last mode set, bit 7 (keep the memory) included.
    uint8_t last_mode_byte() const { return last_mode_byte_; }
    uint8_t cursor_row() const;
    uint8_t cursor_column() const;
    // The DAC's 256 colours, 6 bits each.
    const uint8_t* dac() const { return dac_; }
    // The 768 bytes of the last full palette upload, as sent.
    const uint8_t* last_palette_sent() const { return last_palette_sent_; }
    uint64_t palette_uploads() const { return palette_uploads_; }
    size_t bios_keys_waiting() const;
    uint8_t bios_shift_flags() const;
    uint64_t ctrl_alt_del_presses() const { return ctrl_alt_del_presses_; }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    FarPointer vector(uint8_t number) const;

    // The keyboard: bytes are delivered, as IRQ1, at the program's next
    // platform operation.
    void keyboard_send(uint8_t byte);
    KeyboardController& keyboard() { return *keyboard_; }
    const KeyboardController& keyboard() const { return *keyboard_; }

    // --- the machine's own services, used by the platform operations ---
    static VirtualPcMachine& active();
    uint8_t* mutable_memory() { return memory_; }
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    // The bytes to one port in order, as rep outsb sends them.
    void port_out_string(uint16_t port, const uint8_t* bytes, size_t count);
    void operation_entry();  // delivers pending interrupts
    void operation_exit();   // honours a requested halt
    void set_mode(uint8_t mode_byte);
    void set_cursor(uint8_t page, uint8_t row, uint8_t column);
    void write_vector_word(uint32_t address, uint16_t value);
    uint16_t read_word(uint32_t address) const;
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
    FarPointer register_handler(InterruptHandler handler);
    void call_handler(FarPointer address);
    void palette_upload_done();
    [[noreturn]] void terminate(uint8_t exit_code);
    [[noreturn]] void halt(const char* reason);
    bool wait_for_input();
    void count_ctrl_alt_del() { ++ctrl_alt_del_presses_; }

    // Observes every word written to the interrupt vector table.
    using VectorWriteObserver = void (*)(void* context, uint32_t address, uint16_t value);
    void observe_vector_writes(VectorWriteObserver observer, void* context);

protected:
    VirtualPcMachine();
    ~VirtualPcMachine();

private:
    VirtualPc& host_view();
    void power_on();
    void dac_write(uint8_t value);
    void deliver_interrupts();
    // Back to where run() started the program.
    [[noreturn]] void end_run();

    struct RegisteredHandler {
        FarPointer address;
        InterruptHandler handler;
    };
    static constexpr size_t max_handlers = 8;

    uint8_t memory_[memory_bytes];
    uint8_t dac_[palette_bytes];
    uint8_t last_palette_sent_[palette_bytes];
    uint8_t last_mode_byte_ = 0;
    uint16_t dac_write_index_ = 0;  // component counter: entry * 3 + colour
    uint64_t palette_uploads_ = 0;
    bool interrupts_enabled_ = true;
    bool in_interrupt_ = false;
    std::unique_ptr<KeyboardController> keyboard_;
    RegisteredHandler handlers_[max_handlers];
    size_t handler_count_ = 0;
    uint64_t ctrl_alt_del_presses_ = 0;
    MachineEvents* events_ = nullptr;
    std::string pending_halt_;
    Outcome outcome_;
    VectorWriteObserver vector_observer_ = nullptr;
    void* vector_observer_context_ = nullptr;
    void* jump_ = nullptr;  // where the run resumes when the program ends
};

// The machine as a host sees it: running a program, what the machine shows,
// and the keyboard to feed.
class VirtualPc final : private VirtualPcMachine {
public:
    VirtualPc() = default;

    using VirtualPcMachine::bios_keyboard_handler;
    using VirtualPcMachine::frame_buffer_address;
    using VirtualPcMachine::memory_bytes;
    using VirtualPcMachine::Outcome;
    using VirtualPcMachine::text_memory_address;

    using VirtualPcMachine::request_halt;
    using VirtualPcMachine::run;

    using VirtualPcMachine::bios_keys_waiting;
    using VirtualPcMachine::bios_shift_flags;
    using VirtualPcMachine::cursor_column;
    using VirtualPcMachine::cursor_row;
    using VirtualPcMachine::dac;
    using VirtualPcMachine::frame_buffer;
    using VirtualPcMachine::last_mode_byte;
    using VirtualPcMachine::last_palette_sent;
    using VirtualPcMachine::memory;
    using VirtualPcMachine::palette_uploads;
    using VirtualPcMachine::text_memory;
    using VirtualPcMachine::video_mode;

    using VirtualPcMachine::keyboard_send;

    // For the tests of the machine: how its interrupt state, vectors and
    // keyboard controller stand, and every change of a vector.
    using VirtualPcMachine::ctrl_alt_del_presses;
    using VirtualPcMachine::interrupts_enabled;
    using VirtualPcMachine::observe_vector_writes;
    using VirtualPcMachine::vector;
    const KeyboardController& keyboard() const { return VirtualPcMachine::keyboard(); }

    // The machine's own side, for its devices and their tests.
    VirtualPcMachine& machine() { return *this; }
    // The machine that is running a program now, for code that runs inside it.
    static VirtualPc& active() { return static_cast<VirtualPc&>(VirtualPcMachine::active()); }

private:
    friend class VirtualPcMachine;
};
