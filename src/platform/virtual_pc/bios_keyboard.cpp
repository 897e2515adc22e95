/*
 * Turns the scan code bytes at port 60h into key words and queues them for the program.
 * interrupt_handler passes one byte per interrupt to handle_byte, which updates the keyboard state
 * or builds a word with key_word and files it; key_available and take_key are the reading end.
 * What must last between interrupts lies in the BIOS data area of the machine's memory, so a
 * prefix and the code after it can arrive in separate interrupts.
 */
#include "bios_keyboard.h"

#include "bios_data_area.h"
#include "virtual_pc_machine.h"

namespace bios_keyboard {
namespace {

constexpr uint8_t right_shift = 0x01;
constexpr uint8_t left_shift = 0x02;
constexpr uint8_t ctrl = 0x04;
constexpr uint8_t alt = 0x08;
constexpr uint8_t scroll_lock = 0x10;
constexpr uint8_t num_lock = 0x20;
constexpr uint8_t caps_lock = 0x40;
constexpr uint8_t e0_seen = 0x02;
constexpr uint8_t e1_seen = 0x01;

// US layout, set 1 scan codes 00h..39h.
constexpr char plain[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char shifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
// 2 + 4 * 14 = 58 entries, codes 00h to 39h. A zero entry is a key without a character.
constexpr uint8_t table_size = 0x3A;

uint8_t& byte_at(VirtualPcMachine& pc, uint32_t address)
{
    return pc.mutable_memory()[address];
}

uint16_t word_at(const VirtualPcMachine& pc, uint32_t address)
{
    return pc.read_word(address);
}

void set_word(VirtualPcMachine& pc, uint32_t address, uint16_t value)
{
    byte_at(pc, address) = static_cast<uint8_t>(value);
    byte_at(pc, address + 1) = static_cast<uint8_t>(value >> 8);
}

// The buffer is a ring of words: 3Ch steps to 3Eh, the end, and so becomes 1Eh.
uint16_t next_slot(uint16_t offset)
{
    offset = static_cast<uint16_t>(offset + 2);
    return offset == bda::key_buffer_end ? bda::key_buffer_start : offset;
}

uint8_t modifier_bit(uint8_t scan, bool extended)
{
    switch (scan) {
    case 0x2A: return extended ? 0 : left_shift;  // E0 2A is a fake shift
    case 0x36: return extended ? 0 : right_shift;
    case 0x1D: return ctrl;
    case 0x38: return alt;
    default: return 0;
    }
}

uint8_t lock_bit(uint8_t scan, bool extended)
{
    if (extended) {
        return 0;
    }
    switch (scan) {
    case 0x3A: return caps_lock;
    case 0x45: return num_lock;
    case 0x46: return scroll_lock;
    default: return 0;
    }
}

// Bit 7 is raised and then put back, because the controller acts on the rising edge and latches no
// further byte while the bit is high. The 20h then takes IRQ1 out of service, without which no
// later byte would be latched.
void acknowledge_and_end(VirtualPcMachine& pc)
{
    const uint8_t port = pc.port_in(0x61);
    pc.port_out(0x61, static_cast<uint8_t>(port | 0x80));
    pc.port_out(0x61, port);
    pc.port_out(0x20, 0x20);
}

void handle_byte(VirtualPcMachine& pc, uint8_t code)
{
    uint8_t& status = byte_at(pc, bda::keyboard_status_3);
    uint8_t& flags = byte_at(pc, bda::shift_flags);
    if (code == 0xE0) {
        status |= e0_seen;
        return;
    }
    if (code == 0xE1) {
        status |= e1_seen;
        return;
    }
    if (status & e1_seen) {
        // Pause: E1 1D 45 / E1 9D C5. The machine does not pause; the
        // sequence files nothing.
        if ((code & 0x7F) != 0x1D) {
            status &= static_cast<uint8_t>(~e1_seen);
        }
        return;
    }
    // The prefix counts for one byte only, so it is cleared before any of the returns below.
    const bool extended = status & e0_seen;
    status &= static_cast<uint8_t>(~e0_seen);
    const bool make = !(code & 0x80);
    const uint8_t scan = code & 0x7F;

    if (const uint8_t bit = modifier_bit(scan, extended)) {
        flags = make ? (flags | bit) : (flags & static_cast<uint8_t>(~bit));
        return;
    }
    if (scan == 0x2A || scan == 0x36) {
        return;  // fake shifts around extended keys
    }
    if (const uint8_t bit = lock_bit(scan, extended)) {
        if (make) {
            flags ^= bit;
        }
        return;
    }
    if (!make) {
        return;
    }
    if ((flags & ctrl) && (flags & alt) && scan == 0x53) {
        pc.count_ctrl_alt_del();  // a real machine restarts here
        return;
    }
    if (extended && scan == 0x46) {
        return;  // Ctrl+Break
    }
    // E0 48 gives 4800h, since codes from 3Ah up have no character; E0 1C has one, 0Dh, and
    // becomes 1CE0h.
    uint16_t key = key_word(scan, flags);
    if (extended) {
        // Grey keys: the enhanced BIOS marks them with E0h.
        key = static_cast<uint16_t>((scan << 8) | ((key & 0xFF) ? 0xE0 : 0));
    }
    file_key(pc, key);  // a full buffer drops the key
}

}  // namespace

uint16_t key_word(uint8_t scan_code, uint8_t shift_flags)
{
    uint8_t character = 0;
    if (scan_code < table_size) {
        const bool shift = shift_flags & (left_shift | right_shift);
        character = static_cast<uint8_t>(shift ? shifted[scan_code] : plain[scan_code]);
        const bool letter = (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
        // Caps lock flips the case that shift chose, so both together give a lower-case letter.
        if (letter && (shift_flags & caps_lock)) {
            character ^= 0x20;
        }
        // Alt wins over Ctrl. Ctrl+C is 63h & 1Fh = 03h, which with scan code 2Eh makes 2E03h.
        if (shift_flags & alt) {
            character = 0;
        } else if ((shift_flags & ctrl) && letter) {
            character = static_cast<uint8_t>(character & 0x1F);
        }
    }
    return static_cast<uint16_t>((scan_code << 8) | character);
}

bool file_key(VirtualPcMachine& pc, uint16_t key)
{
    const uint16_t tail = word_at(pc, bda::key_buffer_tail);
    const uint16_t next = next_slot(tail);
    // One slot always stays free, because a tail that caught up with the head would read as an
    // empty buffer.
    if (next == word_at(pc, bda::key_buffer_head)) {
        return false;
    }
    set_word(pc, bda::base + tail, key);
    set_word(pc, bda::key_buffer_tail, next);
    return true;
}

bool key_available(const VirtualPcMachine& pc)
{
    return word_at(pc, bda::key_buffer_head) != word_at(pc, bda::key_buffer_tail);
}

// Does not check for an empty buffer: the caller must have seen key_available return true, or the
// head would run past the tail.
uint16_t take_key(VirtualPcMachine& pc)
{
    const uint16_t head = word_at(pc, bda::key_buffer_head);
    const uint16_t key = word_at(pc, bda::base + head);
    set_word(pc, bda::key_buffer_head, next_slot(head));
    return key;
}

// Adding the 16 slots keeps the count positive once the tail has wrapped: head 3Ah and tail 22h
// give -12 + 16 = 4.
uint16_t keys_waiting(const VirtualPcMachine& pc)
{
    const uint16_t head = word_at(pc, bda::key_buffer_head);
    const uint16_t tail = word_at(pc, bda::key_buffer_tail);
    const uint16_t slots = (bda::key_buffer_end - bda::key_buffer_start) / 2;
    return static_cast<uint16_t>(((tail - head) / 2 + slots) % slots);
}

void interrupt_handler()
{
    VirtualPcMachine& pc = VirtualPcMachine::active();
    // The byte is read before it is acknowledged, as the next one may then replace it.
    // handle_byte's early returns still lead to the acknowledgement.
    handle_byte(pc, pc.port_in(0x60));
    acknowledge_and_end(pc);
}

}  // namespace bios_keyboard
