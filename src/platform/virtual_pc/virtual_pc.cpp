/*
 * Forwards each call of the host's view to the one machine it owns and keeps no other state.
 */
#include "platform/virtual_pc/virtual_pc.h"

#include "virtual_pc_machine.h"

// The machine is given a reference to this object and passes it to the event handlers, so the
// object must stay at one address. The machine powers on as it is built, which gives the accessors
// defined contents before run().
VirtualPc::VirtualPc() : machine_(std::make_unique<VirtualPcMachine>(*this)) {}

// Defined here because unique_ptr can delete the machine only where its type is complete.
VirtualPc::~VirtualPc() = default;

VirtualPc::Outcome VirtualPc::run(MachineEvents& events, void (*entry)())
{
    return machine_->run(events, entry);
}

void VirtualPc::request_halt(const std::string& reason)
{
    machine_->request_halt(reason);
}

void VirtualPc::keyboard_send(uint8_t byte)
{
    machine_->keyboard_send(byte);
}

const uint8_t* VirtualPc::frame_buffer() const
{
    return machine_->frame_buffer();
}

const uint8_t* VirtualPc::dac() const
{
    return machine_->dac();
}

const uint8_t* VirtualPc::last_palette_sent() const
{
    return machine_->last_palette_sent();
}

uint64_t VirtualPc::palette_uploads() const
{
    return machine_->palette_uploads();
}

uint8_t VirtualPc::last_mode_byte() const
{
    return machine_->last_mode_byte();
}

uint8_t VirtualPc::video_mode() const
{
    return machine_->video_mode();
}

const uint8_t* VirtualPc::text_memory() const
{
    return machine_->text_memory();
}

uint8_t VirtualPc::cursor_row() const
{
    return machine_->cursor_row();
}

uint8_t VirtualPc::cursor_column() const
{
    return machine_->cursor_column();
}

size_t VirtualPc::bios_keys_waiting() const
{
    return machine_->bios_keys_waiting();
}

uint64_t VirtualPc::ctrl_alt_del_presses() const
{
    return machine_->ctrl_alt_del_presses();
}
