// The keyboard side of the virtual PC: the controller's byte queue and the
// latched byte at port 60h, and the interrupt controller's IRQ1 line.
#pragma once

#include <stdint.h>

#include <cstddef>
#include <deque>

class KeyboardController {
public:
    // Bytes the keyboard sends (scan code set 1), in order.
    void send(uint8_t byte) { queue_.push_back(byte); }

    // Port 60h: the latched byte, the same until the next one is latched.
    uint8_t data() const { return latched_; }

    // Port 61h: bit 7 rising acknowledges the latched byte.
    uint8_t control() const { return control_; }
    void write_control(uint8_t value);

    // 20h to port 20h.
    void end_of_interrupt() { in_service_ = false; }

    // IRQ1 is requested and the interrupt controller may deliver it.
    bool irq_deliverable() const { return requested_ && !in_service_; }
    // The processor takes the interrupt.
    void irq_taken();

    // Latches the next byte once the last one was acknowledged and its
    // interrupt ended; returns whether one was latched.
    bool latch_next();

    bool idle() const { return queue_.empty() && !requested_ && !in_service_ && acknowledged_; }
    uint64_t acknowledged_count() const { return acknowledge_count_; }

private:
    std::deque<uint8_t> queue_;
    uint8_t latched_ = 0;
    uint8_t control_ = 0;
    bool acknowledged_ = true;  // no byte outstanding
    bool requested_ = false;
    bool in_service_ = false;
    uint64_t acknowledge_count_ = 0;
};
