// The window's key path, fuzzed: host key events through the scan code set 1
// encoder into the virtual PC's keyboard controller while the keyboard
// filter is installed, with the BIOS's own handler behind it.
//
// Links: src/hosts/common/scancode_set1.cpp (in twirl_host_common),
// src/keyboard/keyboard_filter.cpp and the virtual PC (twirl_virtual_pc:
// virtual_pc_machine.cpp, keyboard_controller.cpp, bios_keyboard.cpp,
// pc_services.cpp and what they use).
//
// Input: two bytes an event. The first and the low bit of the second pick
// the key by its usage (0..511, as SDL numbers its scancodes); bits 1-2 of
// the second the action (press, repeat, release); bit 3 makes the program
// poll the BIOS buffer after it.
//
// What must hold, for every input:
// - while the filter is installed only Esc presses reach the BIOS buffer,
//   one for each Esc press or repeat event;
// - every byte the keyboard sent is acknowledged;
// - the BIOS shift state is untouched and Ctrl+Alt+Del has no effect;
// - after removal a key reaches the BIOS again.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hosts/common/scancode_set1.h"
#include "keyboard/keyboard_filter.h"
#include "keyboard_controller.h"
#include "platform/pc.h"
#include "platform/virtual_pc/virtual_pc.h"
#include "virtual_pc_machine.h"

namespace {

constexpr KeyUsage escape_key = 0x29;
constexpr KeyUsage a_key = 0x04;

// The BIOS buffer holds 15 keys; the program polls before it could fill.
constexpr int buffer_room = 15;

struct Run {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t bytes_sent = 0;
    uint64_t esc_events = 0;  // Esc presses and repeats sent
    uint64_t esc_keys = 0;    // Esc keys the BIOS filed
    uint64_t other_keys = 0;  // any other key filed while installed
    int unpolled_escs = 0;
    uint8_t shift_flags_at_install = 0;
    uint8_t shift_flags_at_removal = 0;
    uint64_t acknowledged_at_removal = 0;
    uint64_t sent_at_removal = 0;
    bool key_after_removal = false;
};

Run* current = nullptr;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "keyboard path: %s\n", what);
    std::abort();
}

void poll_bios(Run& run)
{
    while (key_waiting()) {
        const uint16_t key = read_key();
        if ((key >> 8) == 0x01) {
            ++run.esc_keys;
        } else {
            ++run.other_keys;
        }
    }
    run.unpolled_escs = 0;
}

void send(VirtualPcMachine& pc, Run& run, const ScanBytes& bytes)
{
    for (uint8_t byte : bytes) {
        pc.keyboard_send(byte);
        ++run.bytes_sent;
    }
}

void program()
{
    VirtualPcMachine& pc = VirtualPcMachine::active();
    Run& run = *current;
    Set1Encoder encoder;
    run.shift_flags_at_install = pc.bios_shift_flags();
    install_keyboard_filter();
    for (size_t i = 0; i + 1 < run.size; i += 2) {
        const auto usage = static_cast<KeyUsage>(run.data[i] | ((run.data[i + 1] & 1u) << 8));
        const unsigned action_bits = (run.data[i + 1] >> 1) & 3u;
        const KeyAction action = action_bits == 0 ? KeyAction::press
                                 : action_bits == 1 ? KeyAction::repeat
                                                    : KeyAction::release;
        if (usage == escape_key && action != KeyAction::release) {
            ++run.esc_events;
            ++run.unpolled_escs;
        }
        send(pc, run, encoder.encode(usage, action));
        if ((run.data[i + 1] & 8u) || run.unpolled_escs >= buffer_room - 1) {
            poll_bios(run);
        }
    }
    poll_bios(run);
    run.shift_flags_at_removal = pc.bios_shift_flags();
    run.acknowledged_at_removal = pc.keyboard().acknowledged_count();
    run.sent_at_removal = run.bytes_sent;
    remove_keyboard_filter();

    Set1Encoder fresh;
    send(pc, run, fresh.encode(a_key, KeyAction::press));
    send(pc, run, fresh.encode(a_key, KeyAction::release));
    while (key_waiting()) {
        run.key_after_removal = run.key_after_removal || (read_key() >> 8) == 0x1E;
    }
    terminate_program(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<VirtualPc> pc = std::make_unique<VirtualPc>();
    MachineEvents events;
    Run run;
    run.data = data;
    run.size = size;
    current = &run;
    saved_keyboard_vector = FarPointer{0, 0};
    const VirtualPc::Outcome outcome = pc->run(events, program);
    current = nullptr;

    if (!outcome.terminated) {
        fail("the program did not end by itself");
    }
    if (run.other_keys != 0) {
        fail("a key other than Esc reached the BIOS buffer while the filter was installed");
    }
    if (run.esc_keys != run.esc_events) {
        fail("the Esc keys filed differ from the Esc presses sent");
    }
    if (run.acknowledged_at_removal != run.sent_at_removal) {
        fail("a keyboard byte was left unacknowledged while the filter was installed");
    }
    if (run.shift_flags_at_removal != run.shift_flags_at_install) {
        fail("a shift or lock key reached the BIOS while the filter was installed");
    }
    if (pc->ctrl_alt_del_presses() != 0) {
        fail("Ctrl+Alt+Del reached the BIOS while the filter was installed");
    }
    if (!run.key_after_removal) {
        fail("no key reached the BIOS after the filter was removed");
    }
    const KeyboardController& keyboard = VirtualPcMachine::of(*pc).keyboard();
    if (keyboard.acknowledged_count() != run.bytes_sent || !keyboard.idle()) {
        fail("the keyboard controller holds an unfinished byte");
    }
    return 0;
}
