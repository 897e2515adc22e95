// Writing to a file descriptor without losing bytes to signals.
#pragma once

#include <stddef.h>

#include <string>

// Writes all of the bytes to fd, retrying on EINTR and short writes and, on
// a non-blocking fd, waiting for room; false on an error. When give_up is
// given, a write that a signal interrupts or that finds no room asks it
// whether to stop there (false), and again every 50 ms while it waits.
// Async-signal-safe when give_up is.
bool write_all(int fd, const void* data, size_t size, bool (*give_up)() = nullptr);
bool write_all(int fd, const std::string& text, bool (*give_up)() = nullptr);

// Writes text, a command's whole output (its --help, say), to standard
// output; 0 when all of it was written, else 1 after one line on stderr
// naming program and the error, as the standard tools do for a full disk
// or a closed output.
int print_or_report(const char* program, const std::string& text);
