// Writing to a file descriptor without losing bytes to signals.
#pragma once

#include <string>

// Writes all of text to fd, retrying on EINTR and short writes; false on
// an error.
bool write_all(int fd, const std::string& text);
