#include "hosts/console/fd_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace {
// How often a wait for room asks give_up again.
constexpr int room_check_ms = 50;
}  // namespace

bool write_all(int fd, const void* data, size_t size, bool (*give_up)())
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<size_t>(written);
            continue;
        }
        const int error = written < 0 ? errno : 0;
        if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
            if (give_up && give_up()) {
                return false;
            }
            if (error != EINTR) {
                // A non-blocking descriptor that is full: wait for room.
                pollfd watch{fd, POLLOUT, 0};
                poll(&watch, 1, give_up ? room_check_ms : -1);
            }
            continue;
        }
        return false;
    }
    return true;
}

bool write_all(int fd, const std::string& text, bool (*give_up)())
{
    return write_all(fd, text.data(), text.size(), give_up);
}

int print_or_report(const char* program, const std::string& text)
{
    errno = 0;
    if (write_all(STDOUT_FILENO, text)) {
        return 0;
    }
    const int error = errno;
    std::fprintf(stderr, "%s: write error: %s\n", program, error ? std::strerror(error) : "nothing was taken");
    return 1;
}
