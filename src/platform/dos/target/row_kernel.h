// The row kernel for the 386 in real mode: five instructions a pixel, four
// pixels a pass, two pixels a word store, one loop instruction a pass.
//
// Each 16-bit coordinate addition is done as its fraction byte and then its
// integer byte with the carry, so that the two integer bytes accumulate
// straight in bl (u) and bh (v), which together are the texel's offset:
//
//   edx  top byte: u fraction; dh: integer byte of step_v; dl: of step_u
//   esi  top byte: fraction of step_u, rest zero
//   ecx  top byte: v fraction; cx: passes left (80)
//   ebp  top byte: fraction of step_v, rest zero
//   ebx  bl: integer byte of u, bh: of v
//   fs   the source block, es:di the destination, ax two pixels
//
// The additions to the top bytes add zero below them, so the bytes under
// them keep their values and the carry out is the fraction's carry.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

inline void render_row(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu,
                       TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    const uint16_t source_segment = source.segment();
    const uint16_t destination_segment = destination.segment();
    // The set-up reads only the low words (bytes shifted to the top, bytes
    // moved), so the words need no zero-extension; it loads the segments
    // before it changes any register GCC may have addressed them through.
    asm volatile(
        "movw %[source], %%fs\n\t"
        "movw %[destination], %%es\n\t"
        "movl %%ecx, %%ebp\n\t"
        "shll $24, %%ebp\n\t"
        "movl %%edx, %%esi\n\t"
        "shll $24, %%esi\n\t"
        "movb %%dh, %%dl\n\t"
        "movb %%ch, %%dh\n\t"
        "movl %%ebx, %%ecx\n\t"
        "shll $24, %%ecx\n\t"
        "movw $80, %%cx\n\t"
        "movb %%ah, %%bl\n\t"
        "shll $24, %%eax\n\t"
        "movw %%dx, %%ax\n\t"
        "movl %%eax, %%edx\n\t"
        // Global, so that the loop shows in the map and the kernel is inlined once.
        ".globl dos_row_pass, dos_row_pass_end\n\t"
        ".p2align 2\n"
        "dos_row_pass:\n\t"
        "addl %%esi, %%edx\n\t"
        "adcb %%dl, %%bl\n\t"
        "addl %%ebp, %%ecx\n\t"
        "adcb %%dh, %%bh\n\t"
        "movb %%fs:(%%bx), %%al\n\t"
        "addl %%esi, %%edx\n\t"
        "adcb %%dl, %%bl\n\t"
        "addl %%ebp, %%ecx\n\t"
        "adcb %%dh, %%bh\n\t"
        "movb %%fs:(%%bx), %%ah\n\t"
        "stosw\n\t"
        "addl %%esi, %%edx\n\t"
        "adcb %%dl, %%bl\n\t"
        "addl %%ebp, %%ecx\n\t"
        "adcb %%dh, %%bh\n\t"
        "movb %%fs:(%%bx), %%al\n\t"
        "addl %%esi, %%edx\n\t"
        "adcb %%dl, %%bl\n\t"
        "addl %%ebp, %%ecx\n\t"
        "adcb %%dh, %%bh\n\t"
        "movb %%fs:(%%bx), %%ah\n\t"
        "stosw\n\t"
        "loop dos_row_pass\n"
        "dos_row_pass_end:\n\t"
        "pushw %%ds\n\t"
        "popw %%es"
        : "+a"(cu), "+b"(cv), "+c"(pixel_step_v), "+d"(pixel_step_u), "+D"(offset)
        : [source] "rm"(source_segment), [destination] "rm"(destination_segment)
        : "esi", "ebp", "cc", "memory");
}
