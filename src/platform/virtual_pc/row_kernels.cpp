/*
 * Picks one of several row-drawing functions at run time and sends each row through it. The choice
 * is one atomic integer, -1 until a row or a query first needs it; then the last runnable entry of
 * all_row_kernels is stored, unless use_row_kernel has stored one already. Each kernel writes its
 * row straight through a plain pointer, so the dispatcher alone deals with rows that wrap.
 */
#include "platform/virtual_pc/row_kernels.h"

#include <atomic>

#include "platform/virtual_pc/row_kernel_simd.h"
#include "render/row_kernel_portable.h"

namespace {

using RowFunction = void (*)(const uint8_t* source, uint8_t* row, TexCoord cu, TexCoord cv, uint16_t pixel_step_u,
                             uint16_t pixel_step_v);

// Gives the portable loop the SIMD kernels' signature. The offset is 0 because the caller has
// already added it to `row`.
void render_row_plain(const uint8_t* source, uint8_t* row, TexCoord cu, TexCoord cv, uint16_t pixel_step_u,
                      uint16_t pixel_step_v)
{
    render_row_portable(FarConstBytes(source), FarBytes(row), 0, cu, cv, pixel_step_u, pixel_step_v);
}

RowFunction function_of(RowKernel kernel)
{
    switch (kernel) {
#if defined(TWIRL_ROW_KERNELS_X86)
    case RowKernel::sse2:
        return render_row_sse2;
    case RowKernel::avx2:
        return render_row_avx2;
#endif
    // On other processors the SIMD cases are compiled out and their values land here, so the
    // result is never null.
    default:
        return render_row_plain;
    }
}

// Chosen on first use, so that no order of static initialisation can find
// it unset; relaxed is enough, as every kernel draws the same bytes.
constexpr int not_chosen = -1;
std::atomic<int> chosen_kernel{not_chosen};

RowKernel current_kernel()
{
    int kernel = chosen_kernel.load(std::memory_order_relaxed);
    if (kernel == not_chosen) {
        // A choice made meanwhile by use_row_kernel stands.
        const int best = static_cast<int>(best_row_kernel());
        // A failed exchange loads the value it found into `kernel`, so the other thread's choice
        // is returned.
        kernel = chosen_kernel.compare_exchange_strong(kernel, best, std::memory_order_relaxed) ? best : kernel;
    }
    return static_cast<RowKernel>(kernel);
}

}  // namespace

const char* row_kernel_name(RowKernel kernel)
{
    switch (kernel) {
    case RowKernel::portable:
        return "portable";
    case RowKernel::sse2:
        return "sse2";
    case RowKernel::avx2:
        return "avx2";
    }
    return "unknown";
}

bool row_kernel_runs_here(RowKernel kernel)
{
    switch (kernel) {
    case RowKernel::portable:
        return true;
#if defined(TWIRL_ROW_KERNELS_X86)
    case RowKernel::sse2:
        // Fills in the data the query reads, so the answer holds even before static constructors
        // have run.
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case RowKernel::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

RowKernel best_row_kernel()
{
    RowKernel best = RowKernel::portable;
    // The last match wins: with SSE2 but no AVX2, `best` ends as sse2.
    for (const RowKernel kernel : all_row_kernels) {
        if (row_kernel_runs_here(kernel)) {
            best = kernel;
        }
    }
    return best;
}

bool use_row_kernel(RowKernel kernel)
{
    if (!row_kernel_runs_here(kernel)) {
        return false;
    }
    chosen_kernel.store(static_cast<int>(kernel), std::memory_order_relaxed);
    return true;
}

RowKernel row_kernel_in_use()
{
    return current_kernel();
}

void render_row_dispatched(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu,
                           TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    const RowFunction function = function_of(current_kernel());
    constexpr uint32_t block_bytes = 65536;
    // The sum is 32-bit and cannot wrap itself. Offset 65,216 still draws in place; 65,217 takes
    // the slow way and its last byte lands at 0.
    if (offset + uint32_t{vga_graphics_width} <= block_bytes) {
        function(source.data(), destination.data() + offset, cu, cv, pixel_step_u, pixel_step_v);
        return;
    }
    // A row that runs past the block's end wraps to its start, as the 16-bit
    // offsets of the plain loop do.
    uint8_t row[vga_graphics_width];
    function(source.data(), row, cu, cv, pixel_step_u, pixel_step_v);
    for (uint16_t x = 0; x < vga_graphics_width; ++x) {
        destination.write(static_cast<uint16_t>(offset + x), row[x]);
    }
}
