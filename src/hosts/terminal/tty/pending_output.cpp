#include "hosts/terminal/tty/pending_output.h"

#include <cerrno>
#include <chrono>

#include <unistd.h>

#include "hosts/console/fd_write.h"
#include "hosts/console/stop_signals.h"

namespace {

constexpr auto stop_grace = std::chrono::milliseconds(500);

}  // namespace

bool PendingOutput::start(std::string bytes)
{
    bytes_ = std::move(bytes);
    offset_ = 0;
    return write_more();
}

bool PendingOutput::write_more()
{
    while (busy()) {
        const ssize_t written = write(fd_, bytes_.data() + offset_, bytes_.size() - offset_);
        if (written > 0) {
            offset_ += static_cast<size_t>(written);
            written_ += static_cast<uint64_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

bool PendingOutput::finish(bool (*give_up)())
{
    // What the terminal takes now is counted as it goes; the rest waits for
    // room, and counts once it is all through.
    if (!write_more()) {
        return false;
    }
    if (!busy()) {
        return true;
    }
    if (!write_all(fd_, bytes_.data() + offset_, bytes_.size() - offset_, give_up)) {
        return false;
    }
    written_ += bytes_.size() - offset_;
    offset_ = bytes_.size();
    return true;
}

void PendingOutput::drop()
{
    bytes_.clear();
    offset_ = 0;
}

bool terminal_output_give_up()
{
    static bool stopping = false;
    static std::chrono::steady_clock::time_point since;
    if (!stop_signal_received()) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!stopping) {
        stopping = true;
        since = now;
    }
    return now - since > stop_grace;
}
