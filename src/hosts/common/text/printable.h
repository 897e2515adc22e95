// Text from the command line, made safe to show in a one-line message.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

// Every control character (C0, DEL, C1) and every byte that is not part of
// well-formed UTF-8 becomes '?', so that no argument can break a message
// across lines or send a terminal an escape sequence. At most `shown`
// characters are kept; "..." marks the cut.
std::string printable(std::string_view text, size_t shown = 60);
