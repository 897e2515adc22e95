// write_all on a non-blocking descriptor: it waits for room, and a give_up
// ends the wait.
#include "hosts/console/fd_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

int give_up_calls = 0;

bool give_up_at_third_call()
{
    return ++give_up_calls >= 3;
}

TEST(WriteAll, WaitsForRoomOnANonBlockingDescriptor)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
    const std::string text(static_cast<size_t>(capacity) * 4, 'x');
    std::string seen;
    std::thread reader([&] {
        char buffer[4096];
        while (seen.size() < text.size()) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                seen.append(buffer, static_cast<size_t>(n));
            } else {
                std::this_thread::yield();
            }
        }
    });
    EXPECT_TRUE(write_all(fds[1], text));
    reader.join();
    EXPECT_EQ(seen, text);
    close(fds[0]);
    close(fds[1]);
}

TEST(WriteAll, GiveUpEndsTheWaitForAReaderThatDoesNotRead)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
    const std::string text(static_cast<size_t>(capacity) + 1, 'y');
    give_up_calls = 0;
    EXPECT_FALSE(write_all(fds[1], text, give_up_at_third_call));
    EXPECT_EQ(give_up_calls, 3);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
