// Code page 437 as a VGA shows it in text mode: every byte is a glyph,
// 00h-1Fh and 7Fh included.
#pragma once

#include <stdint.h>

#include <string>

// The Unicode code point for each of the 256 character codes.
char32_t cp437_to_unicode(uint8_t code);

// Appends a code point as UTF-8; code points beyond U+10FFFF, and
// surrogates, become U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
