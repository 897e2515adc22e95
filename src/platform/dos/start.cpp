// Where DOS enters the program, and where the keyboard interrupt enters the
// system.
#include "demo/demo.h"
#include "platform/dos/interrupt_entry.h"

// Laid out by the linker script.
extern "C" {
extern uint8_t dos_bss_start[];
extern uint8_t dos_bss_end[];
extern uint8_t dos_stack_top[];
}

extern "C" {
uint16_t dos_image_segment;
InterruptHandler dos_interrupt_handler;
FarPointer dos_chain_target;
uint8_t dos_chain_requested;

// The interrupt entry's own state: the interrupted stack (offset, then
// segment, as lss reads it), the way out, and its stack.
struct InterruptedStack {
    uint32_t esp;
    uint16_t ss;
};
InterruptedStack dos_interrupted_stack;
uint16_t dos_interrupt_exit;
alignas(4) uint8_t dos_interrupt_stack[512];

// The program starts here with cs and ss on the near segment (the header
// says so) and ds and es on the PSP. First, in 8086 code, the processor: an
// 8086 keeps flags bits 12-15 set, a 286 in real mode keeps bits 12-14
// clear, and either ends here with one line. The compiled code needs
// ds = es = ss, esp's upper half clear and the direction flag clear; the
// working storage is zero at load because this clears it before anything
// else runs.
__attribute__((naked, noreturn, section(".startup"))) void dos_start()
{
    asm("pushfw\n\t"
        "pushfw\n\t"
        "popw %ax\n\t"
        "andw $0x0FFF, %ax\n\t"
        "pushw %ax\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "popw %ax\n\t"
        "andw $0xF000, %ax\n\t"
        "cmpw $0xF000, %ax\n\t"
        "je 0f\n\t"
        "movw $0x7000, %ax\n\t"
        "pushw %ax\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "popw %ax\n\t"
        "testw $0x7000, %ax\n\t"
        "jnz 1f\n"
        "0:\n\t"
        "movw %cs, %ax\n\t"
        "movw %ax, %ds\n\t"
        "movw $dos_needs_386_line, %dx\n\t"
        "movb $0x09, %ah\n\t"
        "int $0x21\n\t"
        "movw $0x4C01, %ax\n\t"
        "int $0x21\n"
        "1:\n\t"
        "popfw\n\t"
        "movw %cs, %ax\n\t"
        "movw %ax, %ds\n\t"
        "movw %ax, %es\n\t"
        "cli\n\t"
        "movw %ax, %ss\n\t"
        "movl $dos_stack_top, %esp\n\t"
        "sti\n\t"
        "cld\n\t"
        "movw $dos_bss_start, %di\n\t"
        "movw $dos_bss_end, %cx\n\t"
        "subw %di, %cx\n\t"
        "xorb %al, %al\n\t"
        "rep stosb\n\t"
        "movw %cs, %ax\n\t"
        "subw $dos_near_image_paragraph, %ax\n\t"
        "movw %ax, dos_image_segment\n\t"
        "movw %cs, %ax\n\t"
        "addw $dos_near_paragraphs, %ax\n\t"
        "movw %ax, dos_rotated_texture_segment\n\t"
        "calll dos_main\n\t"
        ".pushsection .rodata\n"
        "dos_needs_386_line:\n\t"
        ".ascii \"twirl needs a 386 or later.\\r\\n$\"\n\t"
        ".popsection");
}

// Entered through the keyboard vector with interrupts disabled. The
// interrupted code may be anywhere, BIOS code among it, so the stack is
// switched before the compiled handler runs; everything, the flags among it,
// is put back before the way out.
__attribute__((naked)) void dos_interrupt_entry()
{
    asm("movw %ss, %cs:dos_interrupted_stack+4\n\t"
        "movl %esp, %cs:dos_interrupted_stack\n\t"
        "pushw %cs\n\t"
        "popw %ss\n\t"
        "movl $dos_interrupt_stack+512, %esp\n\t"
        "pushfw\n\t"
        "pushal\n\t"
        "pushw %ds\n\t"
        "pushw %es\n\t"
        "pushw %fs\n\t"
        "pushw %gs\n\t"
        "pushw %cs\n\t"
        "popw %ds\n\t"
        "pushw %cs\n\t"
        "popw %es\n\t"
        "cld\n\t"
        "calll *dos_interrupt_handler\n\t"
        "movw $1f, dos_interrupt_exit\n\t"
        "cmpb $0, dos_chain_requested\n\t"
        "je 0f\n\t"
        "movb $0, dos_chain_requested\n\t"
        "movw $2f, dos_interrupt_exit\n"
        "0:\n\t"
        "popw %gs\n\t"
        "popw %fs\n\t"
        "popw %es\n\t"
        "popw %ds\n\t"
        "popal\n\t"
        "popfw\n\t"
        "lssl %cs:dos_interrupted_stack, %esp\n\t"
        "jmpw *%cs:dos_interrupt_exit\n"
        "1:\n\t"
        "iretw\n"
        "2:\n\t"
        "ljmpw *%cs:dos_chain_target");
}

[[noreturn]] void dos_main()
{
    demo_main();
}
}

FarPointer dos_interrupt_entry_address()
{
    uint16_t code_segment;
    asm("movw %%cs, %0" : "=r"(code_segment));
    return {static_cast<uint16_t>(reinterpret_cast<uint32_t>(&dos_interrupt_entry)), code_segment};
}
