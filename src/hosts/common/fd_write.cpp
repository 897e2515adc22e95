/*
 * Loops over write until the whole buffer is out, moving on by however much each call took.
 */
#include "hosts/common/fd_write.h"

#include <cerrno>

#include <unistd.h>

bool write_all(int fd, const void* data, size_t size, bool (*give_up)())
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            if (give_up && give_up()) {
                return false;
            }
            continue;
        }
        // Zero counts as failure too, since retrying a write that makes no progress could loop
        // forever.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool write_all(int fd, const std::string& text)
{
    return write_all(fd, text.data(), text.size());
}
