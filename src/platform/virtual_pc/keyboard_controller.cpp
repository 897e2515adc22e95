/*
 * Steps each keyboard byte through latching, interrupt and acknowledgement, one at a time.
 */
#include "keyboard_controller.h"

namespace {
constexpr uint8_t acknowledge_bit = 0x80;
}

void KeyboardController::write_control(uint8_t value)
{
    const bool rising = (value & acknowledge_bit) && !(control_ & acknowledge_bit);
    control_ = value;
    // A further rising edge for the same byte is not counted.
    if (rising && !acknowledged_) {
        acknowledged_ = true;
        ++acknowledge_count_;
    }
}

void KeyboardController::irq_taken()
{
    requested_ = false;
    in_service_ = true;
}

bool KeyboardController::latch_next()
{
    // Bit 7 must also be low again, so raising it alone does not release the next byte.
    if (!acknowledged_ || in_service_ || requested_ || (control_ & acknowledge_bit) || queue_.empty()) {
        return false;
    }
    latched_ = queue_.front();
    queue_.pop_front();
    acknowledged_ = false;
    requested_ = true;
    return true;
}
