/* TWIRL.EXE: an MZ executable with no relocations. The load image is the
   texture (64 KiB, segment 0 of the image) followed by the near segment, which
   holds code, stored data, working storage and the stack and which cs, ds, es
   and ss all address. The working storage and the stack follow the image; the
   header reserves them and, after them, the 64 KiB of rotated_texture. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dos_start)

dos_header_bytes = 32;
dos_stack_bytes = 2048;

SECTIONS
{
  .mz_header 0 : AT(0)
  {
    SHORT(0x5A4D)                        /* "MZ" */
    SHORT(dos_file_bytes % 512)          /* bytes in the last 512-byte page */
    SHORT((dos_file_bytes + 511) / 512)  /* pages in the file */
    SHORT(0)                             /* relocations */
    SHORT(dos_header_bytes / 16)         /* header paragraphs */
    SHORT(dos_extra_paragraphs)          /* paragraphs needed after the image */
    SHORT(dos_extra_paragraphs)          /* and no more */
    SHORT(dos_near_image_paragraph)      /* ss, from the image's start */
    SHORT(dos_stack_top)                 /* sp */
    SHORT(0)                             /* checksum */
    SHORT(dos_start)                     /* ip */
    SHORT(dos_near_image_paragraph)      /* cs, from the image's start */
    SHORT(0x1C)                          /* relocation table (empty) */
    SHORT(0)                             /* overlay */
    LONG(0)
  }

  /* Far blocks are linked at their offset in the load image. */
  .texture 0 : AT(dos_header_bytes)
  {
    KEEP(*(.rodata.*texture_block*))
  }
  dos_near_image_paragraph = SIZEOF(.texture) / 16;

  .near 0 : AT(dos_header_bytes + SIZEOF(.texture))
  {
    KEEP(*(.startup))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }

  .bss ADDR(.near) + SIZEOF(.near) (NOLOAD) :
  {
    dos_bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    dos_bss_end = .;
    . = ALIGN(4);
    . += dos_stack_bytes;
    dos_stack_top = .;
    . = ALIGN(16);
  }

  dos_near_paragraphs = (ADDR(.bss) + SIZEOF(.bss)) / 16;
  dos_file_bytes = dos_header_bytes + SIZEOF(.texture) + SIZEOF(.near);
  dos_extra_paragraphs = SIZEOF(.bss) / 16 + 0x1000;

  /* Nothing would run constructors: the program has none. */
  .constructors : { *(.init_array*) *(.ctors*) *(.fini_array*) *(.dtors*) }

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}

ASSERT(SIZEOF(.texture) == 0x10000, "texture must fill exactly one 64 KiB block")
ASSERT(dos_near_paragraphs <= 0x1000, "the near segment is larger than 64 KiB")
ASSERT(SIZEOF(.constructors) == 0, "static constructors would never run")
