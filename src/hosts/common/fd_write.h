// Writing to a file descriptor without losing bytes to signals.
#pragma once

#include <stddef.h>

#include <string>

// Writes all of the bytes to fd, retrying on EINTR and short writes; false
// on an error. When give_up is given, a write that a signal interrupts asks
// it whether to stop there (false). Async-signal-safe when give_up is.
bool write_all(int fd, const void* data, size_t size, bool (*give_up)() = nullptr);
bool write_all(int fd, const std::string& text);
