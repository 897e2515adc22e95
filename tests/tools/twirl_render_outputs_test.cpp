// twirl-render's outputs when they are not plain new files: devices, FIFOs,
// symbolic links, standard output, folders, a full disk; signals during a
// run; and what its error lines may hold. Devices are made in a temporary
// folder, never the machine's own, so that a broken build cannot replace them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto run_deadline = std::chrono::seconds(60);

struct Finished {
    bool timed_out = false;
    int status = 0;  // as waitpid gives it
    std::string out;
    std::string err;

    bool exited_with(int code) const { return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == code; }
    size_t lines() const { return static_cast<size_t>(std::count(err.begin(), err.end(), '\n')); }
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names under folder (recursively) that look like a temporary output file.
std::vector<std::string> temporaries_under(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// Bytes that should never reach a terminal from an error line.
bool has_control_characters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || byte == 0x9B;
    });
}

class TwirlRenderOutputs : public ::testing::Test {
protected:
    // Runs in the child between fork and exec: async-signal-safe calls only.
    using ChildSetup = std::function<void()>;

    void SetUp() override
    {
        char pattern[] = "/tmp/twirl-render-outputs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        if (!program_dir_.empty()) {
            fs::remove_all(program_dir_);
        }
    }

    // Runs a copy of twirl-render from a folder of its own under /tmp, for
    // tests that drop to another user: the checkout's folders may be closed
    // to them (a home folder, a mktemp -d folder).
    void run_a_copy_anyone_can_reach()
    {
        char pattern[] = "/tmp/twirl-render-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        program_dir_ = pattern;
        fs::permissions(program_dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        program_ = program_dir_ + "/twirl-render";
        fs::copy_file(TWIRL_RENDER_PATH, program_);
        fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    }

    pid_t start(const std::vector<std::string>& args, const ChildSetup& setup = {})
    {
        std::vector<std::string> words = {program_};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string out_path = dir_ + "/../" + fs::path(dir_).filename().string() + ".out";
        const std::string err_path = dir_ + "/../" + fs::path(dir_).filename().string() + ".err";
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = fork();
        if (pid == 0) {
            // The test runner may have been started with these ignored or
            // blocked; the program under test gets the usual dispositions.
            for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
                signal(number, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            if (setup) {
                setup();
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(out);
        ::close(err);
        return pid;
    }

    Finished finish(pid_t pid)
    {
        Finished finished;
        const auto deadline = std::chrono::steady_clock::now() + run_deadline;
        while (waitpid(pid, &finished.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &finished.status, 0);
                finished.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string stem = dir_ + "/../" + fs::path(dir_).filename().string();
        finished.out = read_file(stem + ".out");
        finished.err = read_file(stem + ".err");
        fs::remove(stem + ".out");
        fs::remove(stem + ".err");
        return finished;
    }

    Finished run(const std::vector<std::string>& args, const ChildSetup& setup = {})
    {
        return finish(start(args, setup));
    }

    // What an output holds when it is a new regular file.
    std::string written_plainly(std::vector<std::string> args, size_t output_index, const std::string& ext)
    {
        const std::string path = dir_ + "/plain" + ext;
        args[output_index] = path;
        const Finished finished = run(args);
        EXPECT_TRUE(finished.exited_with(0)) << finished.err;
        std::string bytes = read_file(path);
        fs::remove(path);
        return bytes;
    }

    size_t entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    // A device with the numbers given, in the temporary folder; false when
    // this process may not make one.
    bool make_device(const std::string& path, unsigned major_number, unsigned minor_number)
    {
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) == 0;
    }

    std::string dir_;
    std::string program_ = TWIRL_RENDER_PATH;
    std::string program_dir_;
};

// An output, with {} where its path goes.
struct OutputCase {
    std::string ext;  // what the output's name ends in
    std::vector<std::string> args;
    size_t output_index;
};

const std::vector<OutputCase>& output_cases()
{
    static const std::vector<OutputCase> cases = {
        {".jsonl", {"run", "--esc-at", "5", "--trace", "{}"}, 4},
        {".raw", {"frame", "--zoom", "256", "--angle", "9", "--u", "0", "--v", "0", "-o", "{}"}, 10},
        {".png", {"frame", "--zoom", "256", "--angle", "9", "--u", "0", "--v", "0", "-o", "{}"}, 10},
    };
    return cases;
}

std::vector<std::string> with_output(const OutputCase& c, const std::string& path)
{
    std::vector<std::string> args = c.args;
    args[c.output_index] = path;
    return args;
}

TEST_F(TwirlRenderOutputs, FifoIsWrittenInPlace)
{
    for (const OutputCase& c : output_cases()) {
        SCOPED_TRACE(c.ext);
        const std::string expected = written_plainly(c.args, c.output_index, c.ext);
        const std::string fifo = dir_ + "/fifo" + c.ext;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Held open for writing too, so that neither end waits for the other
        // and the reader sees the end only once this side lets go.
        const int held = ::open(fifo.c_str(), O_RDWR);
        ASSERT_GE(held, 0);
        std::string received;
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<size_t>(got));
            }
            ::close(fd);
        });
        const Finished finished = run(with_output(c, fifo));
        ::close(held);
        reader.join();
        EXPECT_TRUE(finished.exited_with(0)) << finished.err;
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        struct stat info {};
        ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(entries(), 1u);
        fs::remove(fifo);
    }
}

TEST_F(TwirlRenderOutputs, CharacterDeviceStaysADevice)
{
    for (const OutputCase& c : output_cases()) {
        SCOPED_TRACE(c.ext);
        const std::string device = dir_ + "/null" + c.ext;
        if (!make_device(device, 1, 3)) {
            GTEST_SKIP() << "mknod not permitted: " << std::strerror(errno);
        }
        const Finished finished = run(with_output(c, device));
        EXPECT_TRUE(finished.exited_with(0)) << finished.err;
        struct stat info {};
        ASSERT_EQ(lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(info.st_rdev, makedev(1, 3));
        EXPECT_EQ(entries(), 1u);
        fs::remove(device);
    }
}

TEST_F(TwirlRenderOutputs, FullDeviceGivesOneLineWithTheReason)
{
    for (const OutputCase& c : output_cases()) {
        SCOPED_TRACE(c.ext);
        std::string device = dir_ + "/full" + c.ext;
        const bool own = make_device(device, 1, 7);
        if (!own) {
            // Without mknod this process cannot replace the machine's
            // /dev/full either, broken build or not.
            if (c.ext != ".jsonl") {
                continue;
            }
            device = "/dev/full";
        }
        const Finished finished = run(with_output(c, device));
        EXPECT_TRUE(finished.exited_with(1)) << finished.status;
        EXPECT_EQ(finished.lines(), 1u) << finished.err;
        EXPECT_NE(finished.err.find("cannot write " + device + ": " + std::strerror(ENOSPC)), std::string::npos)
            << finished.err;
        struct stat info {};
        ASSERT_EQ(lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(info.st_rdev, makedev(1, 7));
        if (own) {
            EXPECT_EQ(entries(), 1u);
            fs::remove(device);
        }
    }
}

TEST_F(TwirlRenderOutputs, SymbolicLinkStaysAndItsTargetIsWritten)
{
    struct LinkCase {
        std::string link;
        std::string points_to;  // relative to the link's folder unless absolute
        std::string target;     // the file written, relative to the test folder
    };
    for (const OutputCase& c : output_cases()) {
        const std::string expected = written_plainly(c.args, c.output_index, c.ext);
        const LinkCase links[] = {
            {"link", "real", "real"},
            {"link", "sub/new", "sub/new"},
            {"sub/link", "../real", "real"},
            {"link", dir_ + "/abs/real", "abs/real"},
            {"link", "link2", "real"},
        };
        for (const LinkCase& l : links) {
            SCOPED_TRACE(c.ext + " via " + l.link + " -> " + l.points_to);
            fs::create_directories(dir_ + "/sub");
            fs::create_directories(dir_ + "/abs");
            std::ofstream(dir_ + "/real" + c.ext) << "old contents";
            std::ofstream(dir_ + "/abs/real" + c.ext) << "old contents";
            fs::create_symlink("real" + c.ext, dir_ + "/link2" + c.ext);
            const std::string link = dir_ + "/" + l.link + c.ext;
            fs::create_symlink(l.points_to + c.ext, link);

            const Finished finished = run(with_output(c, link));
            EXPECT_TRUE(finished.exited_with(0)) << finished.err;
            ASSERT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(fs::read_symlink(link).string(), l.points_to + c.ext);
            const std::string target = dir_ + "/" + l.target + c.ext;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_TRUE(read_file(target) == expected);
            EXPECT_EQ(temporaries_under(dir_), std::vector<std::string>{});
            for (const auto& entry : fs::directory_iterator(dir_)) {
                fs::remove_all(entry.path());
            }
        }
    }
}

TEST_F(TwirlRenderOutputs, DashIsStandardOutput)
{
    const std::vector<std::string> args = {"run", "--esc-at", "5", "--trace", "-"};
    const std::string expected = written_plainly(args, 4, ".jsonl");
    const std::string folder = dir_;
    const Finished finished = run(args, [&folder] {
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
    });
    EXPECT_TRUE(finished.exited_with(0)) << finished.err;
    EXPECT_TRUE(finished.out == expected);
    EXPECT_EQ(entries(), 0u);
}

// As /dev/stdout is, but made here: a link to the process's own standard
// output, which is a pipe, so the link names no path to follow.
TEST_F(TwirlRenderOutputs, LinkToStandardOutputOnAPipeIsWrittenInPlace)
{
    const std::vector<std::string> args = {"run", "--esc-at", "5", "--trace", dir_ + "/out.jsonl"};
    const std::string expected = written_plainly(args, 4, ".jsonl");
    fs::create_symlink("/proc/self/fd/1", dir_ + "/out.jsonl");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<size_t>(got));
        }
    });
    const int write_end = ends[1];
    const pid_t pid = start(args, [write_end] { dup2(write_end, STDOUT_FILENO); });
    ::close(write_end);
    const Finished finished = finish(pid);
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(finished.exited_with(0)) << finished.err;
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(fs::read_symlink(dir_ + "/out.jsonl"), "/proc/self/fd/1");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TwirlRenderOutputs, UnwritableOutputIsRefusedBeforeAnyWork)
{
    ASSERT_NO_FATAL_FAILURE(run_a_copy_anyone_can_reach());
    fs::create_directories(dir_ + "/folder.png");
    fs::create_directories(dir_ + "/folder.jsonl");
    fs::create_symlink("folder.jsonl", dir_ + "/folder-link.jsonl");
    fs::create_directories(dir_ + "/locked");
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir_ + "/locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string frames = dir_ + "/frames";
    struct Case {
        std::vector<std::string> args;  // the output last
        bool locked;                    // run as nobody, for whom locked is read-only even as root
    };
    // --max-frames 100000000: doing the work first would meet the deadline.
    const Case cases[] = {
        {{"frame", "--zoom", "256", "--angle", "0", "--u", "0", "--v", "0", "-o", dir_ + "/folder.png"}, false},
        {{"frame", "--zoom", "256", "--angle", "0", "--u", "0", "--v", "0", "-o", dir_ + "/locked/f.png"}, true},
        {{"frame", "--zoom", "256", "--angle", "0", "--u", "0", "--v", "0", "-o", dir_ + "/no/such/f.png"}, false},
        {{"run", "--max-frames", "100000000", "--trace", dir_ + "/folder.jsonl"}, false},
        {{"run", "--max-frames", "100000000", "--trace", dir_ + "/folder-link.jsonl"}, false},
        {{"run", "--max-frames", "100000000", "--trace", dir_ + "/locked/t.jsonl"}, true},
        {{"run", "--esc-at", "5", "--frames-dir", frames, "--trace", dir_ + "/folder.jsonl"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const bool locked = c.locked;
        const Finished finished = run(c.args, [locked] {
            if (locked && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(126);
            }
        });
        EXPECT_TRUE(finished.exited_with(2)) << finished.status << " " << finished.err;
        EXPECT_EQ(finished.lines(), 1u) << finished.err;
        EXPECT_NE(finished.err.find("cannot write " + c.args.back()), std::string::npos) << finished.err;
        EXPECT_FALSE(fs::exists(frames));
        EXPECT_EQ(entries(), 4u);
        EXPECT_EQ(temporaries_under(dir_), std::vector<std::string>{});
    }
}

TEST_F(TwirlRenderOutputs, PngOntoAFullDiskGivesOneLineNamingTheFile)
{
    const std::string path = dir_ + "/f.png";
    // The file size limit stands in for a full disk: writes past it fail
    // with EFBIG once SIGXFSZ is ignored.
    const Finished finished =
        run({"frame", "--zoom", "256", "--angle", "9", "--u", "0", "--v", "0", "-o", path}, [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    EXPECT_TRUE(finished.exited_with(1)) << finished.status;
    EXPECT_EQ(finished.lines(), 1u) << finished.err;
    EXPECT_EQ(finished.err, "twirl-render: cannot write " + path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(entries(), 0u);
}

TEST_F(TwirlRenderOutputs, SignalRemovesTemporaryFilesAndEndsTheUsualWay)
{
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        for (const bool trace : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(number)) + (trace ? " with --trace" : " with --frames-dir"));
            const std::string frames = dir_ + "/frames";
            std::vector<std::string> args = {"run", "--max-frames", "100000000"};
            if (trace) {
                args.insert(args.end(), {"--trace", dir_ + "/t.jsonl"});
            } else {
                args.insert(args.end(), {"--frames-dir", frames});
            }
            const pid_t pid = start(args);
            // Signalled once the run is under way.
            const auto deadline = std::chrono::steady_clock::now() + run_deadline;
            while (std::chrono::steady_clock::now() < deadline &&
                   (trace ? temporaries_under(dir_).empty()
                          : !fs::exists(frames) || std::distance(fs::directory_iterator(frames),
                                                                 fs::directory_iterator()) < 20)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(pid, number);
            const Finished finished = finish(pid);
            EXPECT_FALSE(finished.timed_out);
            EXPECT_TRUE(WIFSIGNALED(finished.status)) << finished.status;
            EXPECT_EQ(WTERMSIG(finished.status), number);
            EXPECT_EQ(temporaries_under(dir_), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(dir_ + "/t.jsonl"));
            fs::remove_all(frames);
        }
    }
}

TEST_F(TwirlRenderOutputs, ErrorLinesHoldNoControlCharacters)
{
    const std::string frame_png = dir_ + "/f.png";
    const std::vector<std::vector<std::string>> cases = {
        {"frame", "--zoom", "5\n", "--angle", "0", "--u", "0", "--v", "0", "-o", frame_png},
        {"frame", "--zoom", "5", "--angle", "0\x1b[2J", "--u", "0", "--v", "0", "-o", frame_png},
        {"frame", "--zoom", "99999999999999999999999", "--angle", "0", "--u", "0", "--v", "0", "-o", frame_png},
        {"run", "--\x1b]0;title\x07"},
        {"run\r\n"},
        {"run", "--scancodes", "1:\xc2\x9b"},
        {"frame", "--zoom", "5", "--angle", "0", "--u", "0", "--v", "0", "-o", dir_ + "/a\nb/f.png"},
        {"run", "--esc-at", "1", "--trace", dir_ + "/\x1b[31m/t.jsonl"},
    };
    for (const auto& args : cases) {
        const Finished finished = run(args);
        EXPECT_TRUE(finished.exited_with(2)) << finished.status << " " << finished.err;
        ASSERT_FALSE(finished.err.empty());
        EXPECT_EQ(finished.err.back(), '\n');
        EXPECT_FALSE(has_control_characters(finished.err.substr(0, finished.err.size() - 1))) << finished.err;
        EXPECT_EQ(entries(), 0u);
    }
}

TEST_F(TwirlRenderOutputs, NumbersAreJudgedByValue)
{
    const std::vector<std::string> plain = {"frame", "--zoom", "5", "--angle", "0", "--u", "0", "--v", "0", "-o", ""};
    const std::string expected = written_plainly(plain, 10, ".raw");
    const std::vector<std::vector<std::string>> same = {
        {"frame", "--zoom", "0000000000005", "--angle", "0", "--u", "0", "--v", "0", "-o", ""},
        {"frame", "--zoom", "+0x0000000000000005", "--angle", "-0000000000000000", "--u", "0", "--v", "0", "-o", ""},
    };
    for (const auto& args : same) {
        SCOPED_TRACE(args[2]);
        EXPECT_TRUE(written_plainly(args, 10, ".raw") == expected);
    }
    for (const char* out_of_range : {"32768", "00000000000032768", "-0x0000000000008001"}) {
        const Finished finished = run({"frame", "--zoom", out_of_range, "--angle", "0", "--u", "0", "--v", "0", "-o",
                                       dir_ + "/f.raw"});
        EXPECT_TRUE(finished.exited_with(2)) << out_of_range;
        EXPECT_EQ(finished.lines(), 1u) << finished.err;
        EXPECT_EQ(entries(), 0u);
    }
}

}  // namespace
