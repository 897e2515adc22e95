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
        // The reading end is open before the run: opened later, by a thread
        // that starts late, it could come after the run and the held end
        // are done, find no writer and wait for one forever.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string received;
        std::thread reader([&] {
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
    // The faults too, as kill or abort() sends them, as the terminal host
    // gives the terminal back on them.
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGTRAP}) {
        for (const bool trace : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(number)) + (trace ? " with --trace" : " with --frames-dir"));
            const std::string frames = dir_ + "/frames";
            std::vector<std::string> args = {"run", "--max-frames", "100000000"};
            if (trace) {
                args.insert(args.end(), {"--trace", dir_ + "/t.jsonl"});
            } else {
                args.insert(args.end(), {"--frames-dir", frames});
            }
            const pid_t pid = start(args, [] {
                const rlimit none = {0, 0};
                setrlimit(RLIMIT_CORE, &none);
            });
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

namespace {

// Other processes that have a file under folder open or name it in their
// arguments: an encoder left behind by the recorder.
std::vector<std::string> processes_using(const std::string& folder)
{
    std::vector<std::string> found;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
            continue;
        }
        const std::string arguments = read_file(entry.path().string() + "/cmdline");
        bool uses = arguments.find(folder) != std::string::npos;
        std::error_code fd_error;
        for (const auto& fd : fs::directory_iterator(entry.path() / "fd", fd_error)) {
            std::error_code link_error;
            uses = uses || fs::read_symlink(fd.path(), link_error).string().rfind(folder, 0) == 0;
        }
        if (uses) {
            std::string name = arguments.substr(0, arguments.find('\0'));
            found.push_back(pid + " " + name);
        }
    }
    return found;
}

void no_core_dump()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// However a recording ends, the encoder ends with it, first: when the
// recorder's exit can be seen, no process has the folder's files open and
// no file is left but what was there. SIGKILL cannot be caught; the encoder
// still dies with the recorder, and only the temporary file is left.
TEST_F(TwirlRenderOutputs, EncoderEndsWithTheRecorderOnEverySignal)
{
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    struct Case {
        const char* ext;
        int number;
    };
    const Case cases[] = {
        {".mp4", SIGTERM}, {".mp4", SIGINT},  {".mp4", SIGHUP},  {".mp4", SIGQUIT}, {".mp4", SIGSEGV},
        {".mp4", SIGABRT}, {".mp4", SIGBUS},  {".mp4", SIGTRAP}, {".mp4", SIGKILL}, {".webm", SIGTERM},
        {".webm", SIGINT}, {".webm", SIGSEGV}, {".webm", SIGKILL},
    };
    // Signalled while starting up (before and while the encoder starts),
    // and with the recording under way; -1 for the latter.
    const int delays_ms[] = {0, 15, 60, 120, -1};
    double slowest_ms = 0;
    for (const Case& c : cases) {
        for (const int delay : delays_ms) {
            SCOPED_TRACE(std::string(strsignal(c.number)) + " on " + c.ext + " after " + std::to_string(delay) + " ms");
#if defined(TWIRL_SANITIZED)
            // Until main runs, which under load can take a while, the
            // sanitizer's own handler takes these faults and exits with its
            // report instead: they are sent only once the run is under way.
            if (delay >= 0 && (c.number == SIGSEGV || c.number == SIGBUS)) {
                continue;
            }
#endif
            const std::string output = dir_ + "/x" + c.ext;
            const pid_t pid = start({"record", "--max-frames", "100000000", "--scale", "1", "-o", output}, no_core_dump);
            if (delay >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            } else {
                const auto deadline = std::chrono::steady_clock::now() + run_deadline;
                while (std::chrono::steady_clock::now() < deadline && processes_using(dir_).empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            const auto sent = std::chrono::steady_clock::now();
            kill(pid, c.number);
            const Finished finished = finish(pid);
            EXPECT_FALSE(finished.timed_out) << finished.err;
            EXPECT_TRUE(WIFSIGNALED(finished.status)) << finished.status << " " << finished.err;
            EXPECT_EQ(WTERMSIG(finished.status), c.number);
            if (c.number == SIGKILL) {
                // The kernel ends the encoder as the recorder dies.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (std::chrono::steady_clock::now() < deadline && !processes_using(dir_).empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            EXPECT_EQ(processes_using(dir_), std::vector<std::string>{});
            slowest_ms = std::max(
                slowest_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            // Nothing comes back later either.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(fs::exists(output));
            if (c.number != SIGKILL) {
                EXPECT_EQ(temporaries_under(dir_), std::vector<std::string>{});
            }
            for (const auto& entry : fs::directory_iterator(dir_)) {
                fs::remove_all(entry.path());
            }
        }
    }
    RecordProperty("slowest_signal_to_nothing_left_ms", std::to_string(slowest_ms));
    std::printf("slowest from a signal to no process left: %.1f ms\n", slowest_ms);
}

// Runs the child as nobody when the test runs as root, for whom no file is
// read-only.
void as_ordinary_user()
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(126);
    }
}

// A file its owner made read-only is refused as cp and the shell refuse it:
// one line, status 2, before any work, the file as it was.
TEST_F(TwirlRenderOutputs, ReadOnlyFileIsRefusedBeforeAnyWork)
{
    ASSERT_NO_FATAL_FAILURE(run_a_copy_anyone_can_reach());
    if (geteuid() == 0 && chown(dir_.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "cannot hand the folder to nobody";
    }
    struct Case {
        std::vector<std::string> args;  // the output last
    };
    // --max-frames 100000000: doing the work first would meet the deadline.
    const Case cases[] = {
        {{"run", "--max-frames", "100000000", "--trace", dir_ + "/p.jsonl"}},
        {{"record", "--max-frames", "100000000", "-o", dir_ + "/p.gif"}},
        {{"record", "--max-frames", "100000000", "-o", dir_ + "/p.mp4"}},
        {{"record", "--frame", "100000000", "--max-frames", "100000000", "-o", dir_ + "/p.png"}},
        {{"frame", "--zoom", "256", "--angle", "0", "--u", "0", "--v", "0", "-o", dir_ + "/p.raw"}},
    };
    for (const Case& c : cases) {
        const std::string& path = c.args.back();
        SCOPED_TRACE(path);
        std::ofstream(path) << "kept";
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        const Finished finished = run(c.args, as_ordinary_user);
        EXPECT_TRUE(finished.exited_with(2)) << finished.status << " " << finished.err;
        EXPECT_EQ(finished.err, "twirl-render: cannot write " + path + ": " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(read_file(path), "kept");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777u, 0444u);
        EXPECT_EQ(temporaries_under(dir_), std::vector<std::string>{});
        fs::remove(path);
    }
}

// Made read-only while the run goes on, the file is kept all the same: the
// rename of the finished temporary file does not pass over it.
TEST_F(TwirlRenderOutputs, FileMadeReadOnlyDuringTheRunIsKept)
{
    ASSERT_NO_FATAL_FAILURE(run_a_copy_anyone_can_reach());
    if (geteuid() == 0 && chown(dir_.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "cannot hand the folder to nobody";
    }
    const std::string path = dir_ + "/p.jsonl";
    std::ofstream(path) << "kept";
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    // The run is long enough to be caught under way, and ends.
    const pid_t pid = start({"run", "--esc-at", "3000", "--trace", path}, as_ordinary_user);
    const auto deadline = std::chrono::steady_clock::now() + run_deadline;
    while (std::chrono::steady_clock::now() < deadline && temporaries_under(dir_).empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Finished finished = finish(pid);
    EXPECT_TRUE(finished.exited_with(1)) << finished.status << " " << finished.err;
    EXPECT_EQ(finished.err, "twirl-render: cannot write " + path + ": " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(read_file(path), "kept");
    EXPECT_EQ(temporaries_under(dir_), std::vector<std::string>{});
}

// Every name the file system takes is written, up to its 255 bytes, in
// ASCII and in UTF-8; one byte more is refused as the file system refuses it.
TEST_F(TwirlRenderOutputs, NamesUpToTheLimitAreWritten)
{
    const std::string two_bytes = "\xc3\xa9";  // é
    for (const std::string& ext : {std::string(".jsonl"), std::string(".gif")}) {
        for (const size_t length : {244u, 245u, 250u, 254u, 255u, 256u}) {
            for (const std::string& unit : {std::string("n"), two_bytes}) {
                std::string name;
                while (name.size() + unit.size() + ext.size() <= length) {
                    name += unit;
                }
                name.append(length - name.size() - ext.size(), 'n');
                name += ext;
                ASSERT_EQ(name.size(), length);
                const std::string path = dir_ + "/" + name;
                SCOPED_TRACE(std::to_string(length) + " bytes, " + (unit.size() == 1 ? "ASCII" : "UTF-8") + ext);
                const Finished finished =
                    run(ext == ".gif" ? std::vector<std::string>{"record", "--esc-at", "1", "-o", path}
                                      : std::vector<std::string>{"run", "--esc-at", "1", "--trace", path});
                if (length > 255) {
                    EXPECT_TRUE(finished.exited_with(2)) << finished.status << " " << finished.err;
                    EXPECT_NE(finished.err.find(std::strerror(ENAMETOOLONG)), std::string::npos) << finished.err;
                    EXPECT_EQ(entries(), 0u);
                    continue;
                }
                EXPECT_TRUE(finished.exited_with(0)) << finished.status << " " << finished.err;
                EXPECT_TRUE(fs::is_regular_file(path));
                EXPECT_GT(fs::file_size(path), 0u);
                EXPECT_EQ(entries(), 1u);
                fs::remove(path);
            }
        }
    }
}

}  // namespace
