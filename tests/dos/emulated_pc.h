// TWIRL.EXE on an emulated 386: the Unicorn CPU emulator runs the program's
// own bytes in real mode on the host's virtual PC, whose memory it uses as
// the machine's megabyte. The harness plays DOS and the BIOS: every interrupt
// vector points at a two-instruction ROM stub (int n; iret) that the harness
// services, the vector 09h stub being the virtual PC's BIOS keyboard handler,
// and keyboard bytes arrive as IRQ 1 through the program's own vector table.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/pc_types.h"
#include "platform/virtual_pc/virtual_pc.h"

// What a DOS MZ header says, as the harness loads it.
struct MzImage {
    uint16_t header_bytes = 0;
    uint32_t file_bytes = 0;  // from the page count and last-page bytes
    uint16_t relocations = 0;
    uint16_t min_extra_paragraphs = 0;
    uint16_t max_extra_paragraphs = 0;
    uint16_t ss = 0, sp = 0, cs = 0, ip = 0;  // ss and cs from the image's start
    std::vector<uint8_t> load_module;
};

// Reads the header; false with a reason when the bytes are not an MZ file.
bool parse_mz(const std::vector<uint8_t>& file, MzImage& image, std::string& error);

// The processor the program meets. An 8086 and a 286 differ from the 386
// where a program can tell them apart in real mode: the flags that pushf
// stores (bits 12-15 always set on an 8086, always clear on a 286), and the
// instructions they lack, each of which stops the run as a failure.
enum class Processor { i386, i286, i8086 };

struct EmulatorOptions {
    Processor processor = Processor::i386;
    // Counts every executed instruction (a rep instruction once however many
    // times it repeats); per frame, and within [kernel_begin, kernel_end) of
    // the program's code segment when that range is not empty.
    bool count_instructions = false;
    uint16_t kernel_begin = 0;
    uint16_t kernel_end = 0;
    // Holds keyboard interrupts back for this many block boundaries after
    // each palette upload, so that they land inside the next frame's drawing
    // instead of right after the upload.
    uint32_t interrupt_delay_blocks = 0;
    // The byte pattern that memory DOS does not clear holds at load:
    // address * 7 + garbage_seed.
    uint8_t garbage_seed = 0x5D;
    // Int 10h and int 16h return as a BIOS written for 16-bit callers may:
    // with other values in the upper halves of EAX-EBP and in DS and ES,
    // and from int 10h in CX, SI, DI and BP too, which its interface does
    // not promise to keep.
    bool bios_changes_registers = false;
    // Sees every uploaded frame, as the headless host's sink does.
    HeadlessHost::FrameSink frame_sink;
};

struct EmulatedRun {
    HeadlessRecord record;
    std::string trace;  // twirl-render's trace of the run
    std::string dos_output;  // what the program wrote through int 21h function 09h
    // Empty unless the emulation itself failed (an invalid instruction, an
    // unmapped access, an interrupt the harness does not provide).
    std::string emulation_error;

    uint16_t psp_segment = 0;
    uint16_t code_segment = 0;  // cs at entry
    std::vector<uint8_t> vectors_at_start;  // the 1,024 bytes of the table
    std::vector<uint8_t> vectors_at_end;
    std::vector<uint8_t> memory_at_end;  // the megabyte
    std::vector<uint8_t> memory_at_first_upload;  // below A0000h, at start-up's upload
    std::vector<FarPointer> keyboard_vector_at_upload;  // entry 09h, per upload
    uint64_t software_interrupts = 0;
    uint64_t keyboard_interrupts = 0;
    std::vector<uint32_t> keyboard_interrupted_at;  // linear addresses

    uint64_t instructions = 0;
    std::vector<uint64_t> instructions_per_upload;  // since the upload before
    uint64_t kernel_instructions = 0;
};

// Loads the executable as DOS would at PSP 0800h and runs it to its end, or
// until the script's frame limit or an emulation failure stops it.
EmulatedRun run_on_emulated_pc(const std::vector<uint8_t>& exe, const RunScript& script,
                               const EmulatorOptions& options);
