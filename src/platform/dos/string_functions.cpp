// The four routines a freestanding GCC may call on its own (for block copies
// and clears): string instructions on the near segment, where es equals ds.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memset(void* destination, int value, size_t count)
{
    void* target = destination;
    asm volatile("rep stosb" : "+D"(target), "+c"(count) : "a"(value) : "memory");
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count)
{
    void* target = destination;
    asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

// Loops that the compiler would turn back into calls to these routines.
#define TWIRL_NO_CALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))

TWIRL_NO_CALLS void* memmove(void* destination, const void* source, size_t count)
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (target <= from || target >= from + count) {
        return memcpy(destination, source, count);
    }
    // Overlapping with the target above: copy from the last byte down.
    while (count != 0) {
        --count;
        target[count] = from[count];
    }
    return destination;
}

TWIRL_NO_CALLS int memcmp(const void* left, const void* right, size_t count)
{
    const uint8_t* a = static_cast<const uint8_t*>(left);
    const uint8_t* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}
}
