#include "keyboard/keyboard_filter.h"

#include "platform/pc.h"

namespace {
constexpr uint8_t esc_make_code = 0x01;
constexpr uint8_t keyboard_acknowledge_bit = 0x80;
}  // namespace

FarPointer saved_keyboard_vector;

void install_keyboard_filter()
{
    // The saved pointer is filled before the vector points at the filter,
    // within one stretch with interrupts disabled, so no keyboard interrupt
    // finds a half-written entry or an empty saved pointer.
    disable_interrupts();
    saved_keyboard_vector.offset = read_keyboard_vector_offset();
    saved_keyboard_vector.segment = read_keyboard_vector_segment();
    const FarPointer filter = interrupt_handler_address(keyboard_filter);
    write_keyboard_vector_offset(filter.offset);
    write_keyboard_vector_segment(filter.segment);
    enable_interrupts();
}

void remove_keyboard_filter()
{
    disable_interrupts();
    write_keyboard_vector_offset(saved_keyboard_vector.offset);
    write_keyboard_vector_segment(saved_keyboard_vector.segment);
    enable_interrupts();
}

void keyboard_filter()
{
    if (read_scan_code() == esc_make_code) {
        // The previous handler reads the same byte, acknowledges it, signals
        // end of interrupt and files the key.
        chain_interrupt(saved_keyboard_vector);
        return;
    }
    // Everything else, the Esc release and every shift key among it, is
    // acknowledged and dropped: the previous handler never sees it.
    const uint8_t port = read_system_control_port();
    write_system_control_port(static_cast<uint8_t>(port | keyboard_acknowledge_bit));
    write_system_control_port(port);
    end_of_interrupt();
}
