// The virtual PC as a host sees it: the PC (memory, VGA DAC, keyboard and
// interrupt controllers, a BIOS keyboard handler) that run() runs the system
// on; interrupts come only at a PC service's entry, so runs repeat exactly.
//
// All on the program's one thread. A host calls run() once a run; the
// machine then calls the MachineEvents from inside the program's PC
// services, and a handler may read what the machine shows, keyboard_send
// and request_halt, never run() again. Everything else is the machine's own
// (private/virtual_pc_machine.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/pc_types.h"
#include "platform/virtual_pc/machine_events.h"

class VirtualPcMachine;

class VirtualPc final {
public:
    struct Outcome {
        bool terminated = false;  // the program ended itself
        uint8_t exit_code = 0;
        std::string halt_reason;  // why the machine stopped otherwise
    };

    VirtualPc();
    ~VirtualPc();
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    // Called by the host's runner (run_host, HeadlessHost::run, the page's
    // start): powers the machine on, starts the entry routine, reports to
    // events, and returns when the program has terminated or the machine
    // was halted.
    Outcome run(MachineEvents& events, void (*entry)());

    // Called from an event handler, or a host's hook, while run() runs:
    // stops the run at the end of the current PC service; for a host that
    // gives up (frame limit, closed window with no way to finish).
    void request_halt(const std::string& reason);

    // Called likewise (keys typed ahead from powered_on): one keyboard byte,
    // scan code set 1, delivered as IRQ1 at the program's next PC service.
    // Power-on empties the keyboard, so a byte sent before run() is lost.
    void keyboard_send(uint8_t byte);

    // What the machine shows, read by the handlers during run() and by the
    // host after it.
    const uint8_t* frame_buffer() const;  // the 320x200 colour indices
    const uint8_t* dac() const;           // 256 colours, 6 bits each
    // The 768 bytes of the last full palette upload, as sent.
    const uint8_t* last_palette_sent() const;
    uint64_t palette_uploads() const;
    // The mode byte of the last mode set, bit 7 (keep the memory) included.
    uint8_t last_mode_byte() const;
    uint8_t video_mode() const;
    const uint8_t* text_memory() const;  // character and attribute bytes, from the top left
    uint8_t cursor_row() const;
    uint8_t cursor_column() const;
    size_t bios_keys_waiting() const;
    uint64_t ctrl_alt_del_presses() const;

private:
    friend class VirtualPcMachine;
    std::unique_ptr<VirtualPcMachine> machine_;
};
