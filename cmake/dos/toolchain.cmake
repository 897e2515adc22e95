# TWIRL.EXE for DOS: Debian's own g++ in -m16 mode (386 code for real mode),
# freestanding, linked by src/platform/dos/twirl.ld with ld and objcopy.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)

set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic -fno-pie \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
-mgeneral-regs-only -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -funroll-loops")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-O2 -funroll-loops")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2 -funroll-loops")

# Nothing links in the usual way, so the compiler checks stop at objects.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(TWIRL_TARGET_DOS ON CACHE BOOL "Build TWIRL.EXE for DOS instead of the host programs")
