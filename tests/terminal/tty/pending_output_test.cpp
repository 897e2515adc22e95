// The frame output on a non-blocking pipe that the test drains when it
// chooses: a frame begun is kept and finished in order, whatever the reader
// takes at a time.
#include "hosts/terminal/tty/pending_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>

namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;

    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe()
    {
        close(read_end);
        close(write_end);
    }

    std::string drain(size_t most = SIZE_MAX)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < most) {
            const ssize_t n = read(read_end, buffer, std::min(sizeof buffer, most - got.size()));
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};

std::string pattern(size_t size, char salt)
{
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('!' + (i * 7 + static_cast<size_t>(salt)) % 90);
    }
    return text;
}

bool always_give_up()
{
    return true;
}

TEST(PendingOutput, KeepsWhatTheTerminalCannotTakeAndFinishesItInOrder)
{
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    const int capacity = fcntl(pipe.write_end, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    PendingOutput output(pipe.write_end);
    const std::string frame = pattern(static_cast<size_t>(capacity) * 3 + 123, 'a');

    ASSERT_TRUE(output.start(frame));
    EXPECT_TRUE(output.busy());
    EXPECT_EQ(output.bytes_written(), static_cast<uint64_t>(capacity));
    // The reader takes a little at a time; nothing is lost or repeated.
    std::string seen;
    for (int round = 0; round < 1000 && output.busy(); ++round) {
        seen += pipe.drain(1000 + static_cast<size_t>(round) * 37);
        ASSERT_TRUE(output.write_more());
    }
    EXPECT_FALSE(output.busy());
    seen += pipe.drain();
    EXPECT_EQ(seen, frame);
    EXPECT_EQ(output.bytes_written(), frame.size());

    // The next frame starts on a terminal that has room: written at once.
    const std::string next = pattern(500, 'b');
    ASSERT_TRUE(output.start(next));
    EXPECT_FALSE(output.busy());
    EXPECT_EQ(pipe.drain(), next);
    EXPECT_EQ(output.bytes_written(), frame.size() + next.size());
}

TEST(PendingOutput, FinishGivesUpOnATerminalThatDoesNotReadAndDropForgets)
{
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    const int capacity = fcntl(pipe.write_end, F_GETPIPE_SZ);
    PendingOutput output(pipe.write_end);
    ASSERT_TRUE(output.start(pattern(static_cast<size_t>(capacity) + 10, 'c')));
    ASSERT_TRUE(output.busy());
    EXPECT_FALSE(output.finish(always_give_up));
    EXPECT_TRUE(output.busy());
    EXPECT_EQ(output.bytes_written(), static_cast<uint64_t>(capacity));

    output.drop();
    EXPECT_FALSE(output.busy());
    EXPECT_TRUE(output.finish(always_give_up));
    pipe.drain();
    EXPECT_EQ(output.bytes_written(), static_cast<uint64_t>(capacity));
}

TEST(PendingOutput, AGoneReaderIsAnError)
{
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    close(pipe.read_end);
    pipe.read_end = -1;
    signal(SIGPIPE, SIG_IGN);
    PendingOutput output(pipe.write_end);
    EXPECT_FALSE(output.start("frame"));
}

}  // namespace
