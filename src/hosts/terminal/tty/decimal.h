// Decimal numbers in escape sequences, appended without a temporary string:
// the terminal's frame streams write thousands of them a frame.
#pragma once

#include <stdint.h>

#include <string>

inline void append_decimal(std::string& out, uint32_t value)
{
    char text[10];
    int n = 0;
    do {
        text[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        out += text[--n];
    }
}
