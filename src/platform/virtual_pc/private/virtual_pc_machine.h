// The whole virtual PC behind a VirtualPc: its memory, DAC, ports, handlers
// and the run's jump back out. Its own: the PC services and the BIOS code of
// this folder, and the white-box tests through twirl_virtual_pc_internals.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/pc_types.h"
#include "platform/virtual_pc/machine_events.h"
#include "platform/virtual_pc/virtual_pc.h"

class KeyboardController;

class VirtualPcMachine {
public:
    static constexpr uint32_t memory_bytes = 1u << 20;
    static constexpr uint32_t frame_buffer_address = 0xA0000;
    static constexpr uint32_t text_memory_address = 0xB8000;
    static constexpr FarPointer bios_keyboard_handler = {0xE987, 0xF000};

    using Outcome = VirtualPc::Outcome;

    // Made by VirtualPc, whose events the machine reports as that VirtualPc.
    explicit VirtualPcMachine(VirtualPc& view);
    ~VirtualPcMachine();
    VirtualPcMachine(const VirtualPcMachine&) = delete;
    VirtualPcMachine& operator=(const VirtualPcMachine&) = delete;

    // The machine behind a VirtualPc: for a white-box test, before, during or
    // after its run.
    static VirtualPcMachine& of(VirtualPc& pc) { return *pc.machine_; }

    // The machine that is running a program now: for the PC services and the
    // BIOS handlers, which run inside it, and for the tests' programs.
    static VirtualPcMachine& active();

    // VirtualPc's calls, as it documents them.
    Outcome run(MachineEvents& events, void (*entry)());
    void request_halt(const std::string& reason);
    void keyboard_send(uint8_t byte);

    // What the machine holds: VirtualPc shows the hosts some of it; the
    // tests read all of it, at any time.
    const uint8_t* memory() const { return memory_; }
    const uint8_t* frame_buffer() const { return memory_ + frame_buffer_address; }
    const uint8_t* text_memory() const { return memory_ + text_memory_address; }
    uint8_t video_mode() const;
    uint8_t last_mode_byte() const { return last_mode_byte_; }
    uint8_t cursor_row() const;
    uint8_t cursor_column() const;
    const uint8_t* dac() const { return dac_; }
    const uint8_t* last_palette_sent() const { return last_palette_sent_; }
    uint64_t palette_uploads() const { return palette_uploads_; }
    size_t bios_keys_waiting() const;
    uint8_t bios_shift_flags() const;
    uint64_t ctrl_alt_del_presses() const { return ctrl_alt_del_presses_; }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    FarPointer vector(uint8_t number) const;
    KeyboardController& keyboard() { return *keyboard_; }
    const KeyboardController& keyboard() const { return *keyboard_; }

    // --- the machine's own services, called by the PC services and the BIOS
    // handlers from inside a run (and by the tests' emulated processor) ---
    uint8_t* mutable_memory() { return memory_; }
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    // The bytes to one port in order, as rep outsb sends them.
    void port_out_string(uint16_t port, const uint8_t* bytes, size_t count);
    void operation_entry();  // delivers pending interrupts
    void operation_exit();   // honours a requested halt
    // Reports video_mode_set to the events.
    void set_mode(uint8_t mode_byte);
    void set_cursor(uint8_t page, uint8_t row, uint8_t column);
    void write_vector_word(uint32_t address, uint16_t value);
    uint16_t read_word(uint32_t address) const;
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
    FarPointer register_handler(InterruptHandler handler);
    void call_handler(FarPointer address);
    // Reports palette_uploaded to the events.
    void palette_upload_done();
    // Reports program_terminated, then leaves the run.
    [[noreturn]] void terminate(uint8_t exit_code);
    [[noreturn]] void halt(const char* reason);
    // Asks the events' wait_for_input.
    bool wait_for_input();
    void count_ctrl_alt_del() { ++ctrl_alt_del_presses_; }

    // For the tests: sees every word written to the interrupt vector table,
    // from inside the PC service that writes it.
    using VectorWriteObserver = void (*)(void* context, uint32_t address, uint16_t value);
    void observe_vector_writes(VectorWriteObserver observer, void* context);

private:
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
    VirtualPc& view_;       // what the events are handed
};
