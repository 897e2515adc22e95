// Access to memory that lies outside the program's near data on a segmented
// target: the video memory and the two 64 KiB texture blocks. The system
// reaches such memory only through these accessors, so a target can give them
// its own form (segment registers on DOS) without touching the system's code.
#pragma once

#if defined(TWIRL_TARGET_DOS)
#include "platform/dos/far_memory_dos.h"
#else
#include "platform/host/far_memory_host.h"
#endif
