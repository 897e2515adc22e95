// Access to memory that lies outside the program's near data on a segmented
// target: the video memory and the two 64 KiB texture blocks. The system
// reaches such memory only through two types, which each platform defines
// in its own target/far_memory.h (found through that platform's include
// path):
//
//   FarConstBytes  a read-only block of up to 65,536 bytes: read(offset)
//   FarBytes       a writable block: read, write(offset, byte),
//                  write_word and write_dword (little-endian), and it
//                  converts to FarConstBytes
//
// Offsets are 16 bits, so every access stays within its block.
#pragma once

#include "target/far_memory.h"
