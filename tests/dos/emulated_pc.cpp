#include "emulated_pc.h"

#include "hosts/lab/trace.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bios_data_area.h"
#include "bios_keyboard.h"
#include "keyboard_controller.h"
#include "platform/virtual_pc/virtual_pc.h"
#include "virtual_pc_machine.h"

namespace {

constexpr uint16_t psp_segment = 0x0800;
constexpr uint16_t rom_segment = 0xF000;
constexpr uint32_t rom_base = uint32_t{rom_segment} << 4;
constexpr uint32_t vector_table_bytes = 1024;
constexpr uint32_t if_flag = 0x0200;
constexpr uint32_t tf_flag = 0x0100;
constexpr uint16_t zf_flag = 0x0040;
constexpr uint16_t dac_bytes = 768;
// Above the megabyte: an address real-mode code never reaches.
constexpr uint64_t never = 0xFFFFFFFFu;
constexpr uint64_t run_timeout_us = 120u * 1000u * 1000u;

uint32_t linear(uint16_t segment, uint16_t offset)
{
    return (uint32_t{segment} << 4) + offset;
}

uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

enum class Stop { none, software_interrupt, keyboard_interrupt, checkpoint, terminate, failure };

// The state of the one run in progress: VirtualPc::run enters the program
// through a plain function, so the hooks and that function find it here. It
// holds nothing that needs destroying, because the run ends by a jump out of
// the emulation loop.
struct Machine {
    uc_engine* uc = nullptr;
    VirtualPcMachine* pc = nullptr;
    EmulatedRun* run = nullptr;
    const MzImage* image = nullptr;
    EmulatorOptions options;

    Stop stop = Stop::none;
    uint8_t interrupt_number = 0;
    uint16_t return_cs = 0;
    uint16_t return_ip = 0;
    uint64_t resume_at = 0;  // linear address where emulation goes on
    uint8_t exit_code = 0;
    bool failure_due = false;
    char failure[256] = {};

    bool keyboard_may_interrupt = false;
    uint32_t blocks_to_hold = 0;
    bool checkpoint_due = false;
    uint16_t dac_writes = 0;
    uint32_t bios_calls = 0;

    bool pushed_flags = false;  // the instruction before was pushf
    uint64_t last_address = ~uint64_t{0};
    uint64_t instructions_at_upload = 0;
    uint64_t kernel_begin = 0;
    uint64_t kernel_end = 0;
};

Machine* machine = nullptr;

// A 16-bit register reads as two bytes, so the rest of the word stays 0.
uint32_t read_register(int id)
{
    uint32_t value = 0;
    uc_reg_read(machine->uc, id, &value);
    return value;
}

uint16_t read_register16(int id)
{
    return static_cast<uint16_t>(read_register(id));
}

void write_register(int id, uint32_t value)
{
    uc_reg_write(machine->uc, id, &value);
}

uint8_t* memory()
{
    return machine->pc->mutable_memory();
}

void set_word(uint32_t address, uint16_t value)
{
    memory()[address] = static_cast<uint8_t>(value);
    memory()[address + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get_word(uint32_t address)
{
    return machine->pc->read_word(address);
}

// Noted where a hook may not stop the emulation (in and out re-run their
// block); the next block boundary stops it.
void fail_later(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0)
{
    if (!machine->failure_due) {
        std::snprintf(machine->failure, sizeof machine->failure, format, a, b, c);
        machine->failure_due = true;
    }
}

void fail_now(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0)
{
    fail_later(format, a, b, c);
    machine->stop = Stop::failure;
    uc_emu_stop(machine->uc);
}

// --- the ROM: BIOS and DOS services behind the stubs -----------------------

// What a BIOS may leave in the registers that its interface does not name as
// results: other upper halves everywhere (each call a different value), other
// DS and ES, and for int 10h other low words of CX, SI, DI and BP.
void change_registers_as_a_bios_may(bool video)
{
    static const int registers[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                                    UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP};
    static const int video_words[] = {UC_X86_REG_CX, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP};
    uint32_t garbage = 0x5A5Au + ++machine->bios_calls * 0x0101u;
    for (const int id : registers) {
        garbage = garbage * 0x9E37u + 0x79B9u;
        write_register(id, (read_register(id) & 0xFFFFu) | (garbage | 0x8000u) << 16);
    }
    write_register(UC_X86_REG_DS, 0xB800);
    write_register(UC_X86_REG_ES, 0xA000);
    if (video) {
        for (const int id : video_words) {
            garbage = garbage * 0x9E37u + 0x79B9u;
            const uint16_t word = static_cast<uint16_t>(garbage);
            uc_reg_write(machine->uc, id, &word);
        }
    }
}

void bios_video()
{
    const uint16_t ax = read_register16(UC_X86_REG_AX);
    const uint16_t bx = read_register16(UC_X86_REG_BX);
    const uint16_t dx = read_register16(UC_X86_REG_DX);
    switch (ax >> 8) {
    case 0x00: machine->pc->set_mode(static_cast<uint8_t>(ax & 0x7F)); break;
    case 0x02:
        machine->pc->set_cursor(static_cast<uint8_t>(bx >> 8), static_cast<uint8_t>(dx >> 8),
                                static_cast<uint8_t>(dx));
        break;
    default: fail_now("int 10h function %02Xh is not provided", ax >> 8u); break;
    }
}

void bios_keyboard_services()
{
    VirtualPcMachine& pc = *machine->pc;
    const uint16_t ax = read_register16(UC_X86_REG_AX);
    switch (ax >> 8) {
    case 0x00:
        // The BIOS would wait with interrupts enabled; the program asks only
        // after a key was reported, so here a key must be waiting.
        if (!bios_keyboard::key_available(pc)) {
            fail_now("int 16h function 00h with no key waiting");
            return;
        }
        write_register(UC_X86_REG_AX, bios_keyboard::take_key(pc));
        break;
    case 0x01: {
        // The stub's iret takes the flags from the frame: the zero flag goes
        // there.
        const uint32_t flags_at = linear(read_register16(UC_X86_REG_SS),
                                         static_cast<uint16_t>(read_register16(UC_X86_REG_SP) + 4));
        uint16_t flags = get_word(flags_at);
        if (bios_keyboard::key_available(pc)) {
            flags = static_cast<uint16_t>(flags & ~zf_flag);
            write_register(UC_X86_REG_AX, get_word(bda::base + get_word(bda::key_buffer_head)));
        } else {
            flags = static_cast<uint16_t>(flags | zf_flag);
        }
        set_word(flags_at, flags);
        break;
    }
    default: fail_now("int 16h function %02Xh is not provided", ax >> 8u); break;
    }
}

// Int 21h function 09h: the string at DS:DX up to its "$".
void dos_write_string()
{
    const uint16_t ds = read_register16(UC_X86_REG_DS);
    for (uint16_t dx = read_register16(UC_X86_REG_DX);; ++dx) {
        const char c = static_cast<char>(memory()[linear(ds, dx)]);
        if (c == '$') {
            return;
        }
        if (machine->run->dos_output.size() > 4096) {
            fail_now("int 21h function 09h with no \"$\" in reach");
            return;
        }
        machine->run->dos_output += c;
    }
}

void dos_services()
{
    const uint16_t ax = read_register16(UC_X86_REG_AX);
    if (ax >> 8 == 0x09) {
        dos_write_string();
        return;
    }
    if (ax >> 8 != 0x4C) {
        fail_now("int 21h function %02Xh is not provided", ax >> 8u);
        return;
    }
    machine->exit_code = static_cast<uint8_t>(ax);
    machine->stop = Stop::terminate;
    uc_emu_stop(machine->uc);
}

void rom_service(uint8_t number)
{
    switch (number) {
    case 0x09:
        // The BIOS keyboard handler: reads port 60h, files the key,
        // acknowledges and ends the interrupt, all on the machine's devices.
        machine->pc->call_handler(VirtualPcMachine::bios_keyboard_handler);
        machine->keyboard_may_interrupt = true;
        break;
    case 0x10:
        bios_video();
        if (machine->options.bios_changes_registers) {
            change_registers_as_a_bios_may(true);
        }
        break;
    case 0x16:
        bios_keyboard_services();
        if (machine->options.bios_changes_registers) {
            change_registers_as_a_bios_may(false);
        }
        break;
    case 0x21: dos_services(); break;
    default: fail_now("interrupt %02Xh is not provided by this machine", number); break;
    }
}

bool in_rom_stub(uint16_t ip)
{
    return ip < vector_table_bytes || ip == VirtualPcMachine::bios_keyboard_handler.offset;
}

// --- hooks -----------------------------------------------------------------

void on_interrupt(uc_engine*, uint32_t number, void*)
{
    Machine& m = *machine;
    const uint16_t cs = read_register16(UC_X86_REG_CS);
    const uint16_t ip = read_register16(UC_X86_REG_EIP);
    const uint32_t after = linear(cs, ip);
    const bool int_instruction = ip >= 2 && memory()[after - 2] == 0xCD && memory()[after - 1] == number;
    if (!int_instruction) {
        fail_now("processor exception %u near %04X:%04X", number, cs, ip);
        return;
    }
    if (cs == rom_segment && in_rom_stub(static_cast<uint16_t>(ip - 2))) {
        rom_service(static_cast<uint8_t>(number));
        return;
    }
    // An int of the program: the emulator does not go through the vector
    // table, so the loop does, as the processor would.
    m.stop = Stop::software_interrupt;
    m.interrupt_number = static_cast<uint8_t>(number);
    m.return_cs = cs;
    m.return_ip = ip;
    uc_emu_stop(m.uc);
}

void palette_upload_done()
{
    Machine& m = *machine;
    EmulatedRun& run = *m.run;
    if (run.keyboard_vector_at_upload.empty()) {
        run.memory_at_first_upload.assign(memory(), memory() + VirtualPcMachine::frame_buffer_address);
    }
    run.keyboard_vector_at_upload.push_back(m.pc->vector(0x09));
    run.instructions_per_upload.push_back(run.instructions - m.instructions_at_upload);
    m.instructions_at_upload = run.instructions;
    // The host records the frame and the palette and feeds this frame's
    // keyboard bytes.
    m.pc->palette_upload_done();
    m.keyboard_may_interrupt = true;
    m.blocks_to_hold = m.options.interrupt_delay_blocks;
    m.checkpoint_due = true;
}

void on_out(uc_engine*, uint32_t port, int size, uint32_t value, void*)
{
    Machine& m = *machine;
    if (size != 1) {
        fail_later("a %u-byte write to port %03Xh", static_cast<unsigned>(size), port);
        return;
    }
    m.pc->port_out(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
    switch (port) {
    case 0x3C8: m.dac_writes = 0; break;
    case 0x3C9:
        if (++m.dac_writes == dac_bytes) {
            m.dac_writes = 0;
            palette_upload_done();
        }
        break;
    case 0x20:
    case 0x61: m.keyboard_may_interrupt = true; break;
    default: break;
    }
}

uint32_t on_in(uc_engine*, uint32_t port, int size, void*)
{
    if (size != 1) {
        fail_later("a %u-byte read from port %03Xh", static_cast<unsigned>(size), port);
        return 0xFFFFFFFFu;
    }
    return machine->pc->port_in(static_cast<uint16_t>(port));
}

// A block boundary: the one place where the emulation may stop and go on
// correctly, so interrupts come in here, as on the processor between two
// instructions.
void on_block(uc_engine* uc, uint64_t address, uint32_t, void*)
{
    Machine& m = *machine;
    if (m.failure_due || m.checkpoint_due) {
        m.stop = m.failure_due ? Stop::failure : Stop::checkpoint;
        m.resume_at = address;
        uc_emu_stop(uc);
        return;
    }
    if (!m.keyboard_may_interrupt || !(read_register(UC_X86_REG_EFLAGS) & if_flag)) {
        return;
    }
    if (m.blocks_to_hold != 0) {
        --m.blocks_to_hold;
        return;
    }
    KeyboardController& keyboard = m.pc->keyboard();
    keyboard.latch_next();
    if (!keyboard.irq_deliverable()) {
        m.keyboard_may_interrupt = false;
        return;
    }
    m.stop = Stop::keyboard_interrupt;
    m.resume_at = address;
    uc_emu_stop(uc);
}

bool rep_prefixed(uint64_t address)
{
    for (uint64_t at = address; at < address + 4 && at < VirtualPcMachine::memory_bytes; ++at) {
        switch (memory()[at]) {
        case 0xF2:
        case 0xF3: return true;
        case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: case 0x66: case 0x67: continue;
        default: return false;
        }
    }
    return false;
}

void on_code(uc_engine*, uint64_t address, uint32_t, void*)
{
    Machine& m = *machine;
    // The emulator reports a rep instruction once per repetition.
    if (address == m.last_address && rep_prefixed(address)) {
        return;
    }
    m.last_address = address;
    ++m.run->instructions;
    if (address >= m.kernel_begin && address < m.kernel_end) {
        ++m.run->kernel_instructions;
    }
}

// The bytes that open an instruction an 8086 or a 286 does not have (after
// any prefixes of its own): the 386's prefixes and two-byte opcodes, and on
// an 8086 the 186's additions too.
bool older_processor_lacks(Processor processor, uint8_t opcode)
{
    switch (opcode) {
    case 0x0F: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67: return true;
    case 0x60: case 0x61: case 0x62: case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E:
    case 0x6F: case 0xC0: case 0xC1: case 0xC8: case 0xC9: return processor == Processor::i8086;
    default: return false;
    }
}

// Runs before every instruction on an 8086 or a 286: what pushf stored just
// before is made that processor's, and an instruction it lacks stops the run.
void on_code_of_older_processor(uc_engine*, uint64_t address, uint32_t, void*)
{
    Machine& m = *machine;
    if (m.pushed_flags) {
        m.pushed_flags = false;
        const uint32_t at = linear(read_register16(UC_X86_REG_SS), read_register16(UC_X86_REG_SP));
        const uint16_t flags = get_word(at);
        set_word(at, m.options.processor == Processor::i8086 ? static_cast<uint16_t>(flags | 0xF000u)
                                                             : static_cast<uint16_t>(flags & 0x0FFFu));
    }
    uint64_t at = address;
    for (; at < address + 4 && at < VirtualPcMachine::memory_bytes; ++at) {
        const uint8_t byte = memory()[at];
        if (byte != 0x26 && byte != 0x2E && byte != 0x36 && byte != 0x3E && byte != 0xF0 && byte != 0xF2 &&
            byte != 0xF3) {
            break;
        }
    }
    const uint8_t opcode = memory()[at];
    if (older_processor_lacks(m.options.processor, opcode)) {
        fail_now("instruction %02Xh at %05Xh, which this processor does not have", opcode,
                 static_cast<unsigned>(address));
        return;
    }
    m.pushed_flags = opcode == 0x9C;
}

bool on_bad_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void*)
{
    fail_later("memory access outside the megabyte (type %u) at %05Xh, %u bytes", static_cast<unsigned>(type),
               static_cast<unsigned>(address), static_cast<unsigned>(size));
    return false;
}

// --- the processor's side of interrupts --------------------------------------

void push_word(uint16_t value)
{
    const uint16_t sp = static_cast<uint16_t>(read_register16(UC_X86_REG_SP) - 2);
    write_register(UC_X86_REG_SP, (read_register(UC_X86_REG_ESP) & 0xFFFF0000u) | sp);
    set_word(linear(read_register16(UC_X86_REG_SS), sp), value);
}

// As the processor enters an interrupt in real mode: flags, cs and ip on the
// stack, IF and TF cleared, cs:ip from the vector.
void enter_interrupt(uint8_t number, uint16_t cs, uint16_t ip)
{
    const uint32_t flags = read_register(UC_X86_REG_EFLAGS);
    push_word(static_cast<uint16_t>(flags));
    push_word(cs);
    push_word(ip);
    write_register(UC_X86_REG_EFLAGS, flags & ~(if_flag | tf_flag));
    const uint16_t new_ip = get_word(number * 4u);
    const uint16_t new_cs = get_word(number * 4u + 2);
    write_register(UC_X86_REG_CS, new_cs);
    write_register(UC_X86_REG_EIP, new_ip);
    machine->resume_at = linear(new_cs, new_ip);
}

// --- DOS's side of the start ------------------------------------------------

void install_rom()
{
    uint8_t* mem = memory();
    for (uint32_t n = 0; n < 256; ++n) {
        const uint32_t stub = rom_base + n * 4;
        mem[stub] = 0xCD;  // int n
        mem[stub + 1] = static_cast<uint8_t>(n);
        mem[stub + 2] = 0xCF;  // iret
        mem[stub + 3] = 0x90;
        if (n != 0x09) {
            set_word(n * 4, static_cast<uint16_t>(n * 4));
            set_word(n * 4 + 2, rom_segment);
        }
    }
    // Entry 09h already points at the BIOS keyboard handler's address.
    const uint32_t keyboard = linear(VirtualPcMachine::bios_keyboard_handler.segment, VirtualPcMachine::bios_keyboard_handler.offset);
    mem[keyboard] = 0xCD;
    mem[keyboard + 1] = 0x09;
    mem[keyboard + 2] = 0xCF;
}

// The program's memory block as DOS hands it over: the PSP, the load module
// right after it, and the extra paragraphs the header asks for. Memory that
// DOS does not clear is left holding a pattern, so that nothing in it passes
// for zero.
void load_program()
{
    Machine& m = *machine;
    const MzImage& image = *m.image;
    uint8_t* mem = memory();
    for (uint32_t at = linear(psp_segment, 0); at < VirtualPcMachine::frame_buffer_address; ++at) {
        mem[at] = static_cast<uint8_t>(at * 7u + m.options.garbage_seed);
    }
    const uint16_t load_segment = psp_segment + 0x10;
    const uint32_t module_paragraphs = static_cast<uint32_t>((image.load_module.size() + 15) / 16);
    const uint32_t block_end = load_segment + module_paragraphs + image.min_extra_paragraphs;
    const uint32_t psp = linear(psp_segment, 0);
    std::memset(mem + psp, 0, 256);
    mem[psp] = 0xCD;  // int 20h
    mem[psp + 1] = 0x20;
    set_word(psp + 2, static_cast<uint16_t>(block_end));
    mem[psp + 0x80] = 0;  // an empty command tail
    mem[psp + 0x81] = 0x0D;
    std::memcpy(mem + linear(load_segment, 0), image.load_module.data(), image.load_module.size());

    const uint16_t cs = static_cast<uint16_t>(load_segment + image.cs);
    m.run->psp_segment = psp_segment;
    m.run->code_segment = cs;
    // DOS promises only the segment registers, sp and ip: the upper halves of
    // the 32-bit registers hold whatever they held.
    write_register(UC_X86_REG_EAX, 0xA5A50000u);
    write_register(UC_X86_REG_EBX, 0x5A5A0000u);
    write_register(UC_X86_REG_ECX, 0xC3C300FFu);
    write_register(UC_X86_REG_EDX, 0x3C3C0000u | psp_segment);
    write_register(UC_X86_REG_ESI, 0x96960000u);
    write_register(UC_X86_REG_EDI, 0x69690000u);
    write_register(UC_X86_REG_EBP, 0x0F0F0912u);
    write_register(UC_X86_REG_DS, psp_segment);
    write_register(UC_X86_REG_ES, psp_segment);
    write_register(UC_X86_REG_FS, 0x1234);
    write_register(UC_X86_REG_GS, 0x4321);
    write_register(UC_X86_REG_SS, static_cast<uint16_t>(load_segment + image.ss));
    write_register(UC_X86_REG_ESP, 0xF0F00000u | image.sp);
    write_register(UC_X86_REG_CS, cs);
    write_register(UC_X86_REG_EIP, image.ip);
    write_register(UC_X86_REG_EFLAGS, 0x0202);
    m.resume_at = linear(cs, image.ip);
    if (m.options.kernel_begin < m.options.kernel_end) {
        m.kernel_begin = linear(cs, m.options.kernel_begin);
        m.kernel_end = linear(cs, m.options.kernel_end);
    }
}

// The program's entry as VirtualPc::run sees it: load it, then emulate
// until it terminates (VirtualPcMachine::terminate) or something halts the machine;
// both leave this function by a jump.
void emulate()
{
    Machine& m = *machine;
    install_rom();
    std::memcpy(m.run->vectors_at_start.data(), memory(), vector_table_bytes);
    load_program();
    for (;;) {
        m.stop = Stop::none;
        const uc_err error = uc_emu_start(m.uc, m.resume_at, never, run_timeout_us, 0);
        if (error != UC_ERR_OK) {
            if (!m.failure_due) {
                std::snprintf(m.failure, sizeof m.failure, "the emulator stopped: %s (near %04X:%04X)",
                              uc_strerror(error), read_register16(UC_X86_REG_CS),
                              read_register16(UC_X86_REG_EIP));
            }
            m.pc->halt(m.failure);
        }
        switch (m.stop) {
        case Stop::software_interrupt:
            ++m.run->software_interrupts;
            enter_interrupt(m.interrupt_number, m.return_cs, m.return_ip);
            break;
        case Stop::keyboard_interrupt: {
            m.pc->keyboard().irq_taken();
            ++m.run->keyboard_interrupts;
            m.run->keyboard_interrupted_at.push_back(static_cast<uint32_t>(m.resume_at));
            const uint16_t cs = read_register16(UC_X86_REG_CS);
            enter_interrupt(0x09, cs, static_cast<uint16_t>(m.resume_at - (uint32_t{cs} << 4)));
            break;
        }
        case Stop::checkpoint:
            m.checkpoint_due = false;
            m.pc->operation_exit();  // a frame limit the host reached halts here
            break;
        case Stop::terminate:
            std::memcpy(m.run->vectors_at_end.data(), memory(), vector_table_bytes);
            m.pc->terminate(m.exit_code);
        case Stop::failure: m.pc->halt(m.failure);
        case Stop::none: m.pc->halt("the emulation stopped for no reason (timed out?)");
        }
    }
}

}  // namespace

bool parse_mz(const std::vector<uint8_t>& file, MzImage& image, std::string& error)
{
    if (file.size() < 32 || file[0] != 'M' || file[1] != 'Z') {
        error = "not an MZ executable";
        return false;
    }
    const uint16_t last_page = word_at(file, 2);
    const uint16_t pages = word_at(file, 4);
    image.relocations = word_at(file, 6);
    image.header_bytes = static_cast<uint16_t>(word_at(file, 8) * 16u);
    image.min_extra_paragraphs = word_at(file, 10);
    image.max_extra_paragraphs = word_at(file, 12);
    image.ss = word_at(file, 14);
    image.sp = word_at(file, 16);
    image.ip = word_at(file, 20);
    image.cs = word_at(file, 22);
    image.file_bytes = pages * 512u - (last_page ? 512u - last_page : 0u);
    if (pages == 0 || image.file_bytes > file.size() || image.header_bytes > image.file_bytes) {
        error = "the header's sizes do not fit the file";
        return false;
    }
    image.load_module.assign(file.begin() + image.header_bytes, file.begin() + image.file_bytes);
    return true;
}

EmulatedRun run_on_emulated_pc(const std::vector<uint8_t>& exe, const RunScript& script,
                               const EmulatorOptions& options)
{
    EmulatedRun result;
    MzImage image;
    if (!parse_mz(exe, image, result.emulation_error)) {
        return result;
    }
    if (image.relocations != 0) {
        result.emulation_error = "the loader here applies no relocations";
        return result;
    }
    auto pc = std::make_unique<VirtualPc>();
    Machine m;
    m.pc = &VirtualPcMachine::of(*pc);
    m.run = &result;
    m.image = &image;
    m.options = options;
    result.vectors_at_start.assign(vector_table_bytes, 0);
    result.vectors_at_end.assign(vector_table_bytes, 0);

    if (uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc) != UC_ERR_OK) {
        result.emulation_error = "the emulator does not open";
        return result;
    }
    uc_hook hook;
    bool ready = uc_mem_map_ptr(m.uc, 0, VirtualPcMachine::memory_bytes, UC_PROT_ALL, m.pc->mutable_memory()) == UC_ERR_OK;
    ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), nullptr, 1, 0) == UC_ERR_OK;
    ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), nullptr, 1, 0,
                                 UC_X86_INS_IN) == UC_ERR_OK;
    ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_out), nullptr, 1, 0,
                                 UC_X86_INS_OUT) == UC_ERR_OK;
    ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), nullptr, 1, 0) == UC_ERR_OK;
    ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_bad_memory), nullptr, 1,
                                 0) == UC_ERR_OK;
    if (options.processor != Processor::i386) {
        ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code_of_older_processor),
                                     nullptr, 1, 0) == UC_ERR_OK;
    }
    if (options.count_instructions) {
        ready = ready && uc_hook_add(m.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), nullptr, 1, 0) == UC_ERR_OK;
    }
    if (!ready) {
        uc_close(m.uc);
        result.emulation_error = "the emulator does not take the machine's memory and hooks";
        return result;
    }

    machine = &m;
    HeadlessHost host(script);
    host.set_frame_sink([&result, &options](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
        result.trace += trace_upload_line(frame, frame_buffer, palette);
        if (options.frame_sink) {
            options.frame_sink(frame, frame_buffer, palette);
        }
    });
    result.record = host.run(*pc, emulate);
    result.trace += trace_end_line(result.record.report);
    machine = nullptr;
    uc_close(m.uc);
    result.memory_at_end.assign(m.pc->memory(), m.pc->memory() + VirtualPcMachine::memory_bytes);
    if (!result.record.report.terminated) {
        result.emulation_error = result.record.report.halt_reason;
    }
    return result;
}
