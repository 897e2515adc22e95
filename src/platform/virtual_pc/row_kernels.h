// The renderer's row kernel on the virtual PC: the plain loop and SIMD forms
// of it that give the same bytes, chosen at run time by what the processor
// has.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

enum class RowKernel : uint8_t { portable, sse2, avx2 };

// Slowest first.
constexpr RowKernel all_row_kernels[] = {RowKernel::portable, RowKernel::sse2, RowKernel::avx2};

const char* row_kernel_name(RowKernel kernel);

// Whether this build has the kernel and this processor can run it.
bool row_kernel_runs_here(RowKernel kernel);

// The fastest kernel that runs here: the one used unless told otherwise.
RowKernel best_row_kernel();

// Draws rows with `kernel` from now on (for tests and benchmarks). Returns
// false, and changes nothing, when the kernel does not run here.
bool use_row_kernel(RowKernel kernel);

RowKernel row_kernel_in_use();

// Draws the row whose first byte is destination[offset] with the kernel in
// use; the same bytes as render_row_portable for every argument.
void render_row_dispatched(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu,
                           TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v);
