// Test support: twirl-render run as a user runs it, in a folder of its own
// that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Whether a line (without its newline) is the progress line a recording
// writes every few seconds where stderr is no terminal, "twirl-render:
// 12/639 frames  2.0 frames/s  5:13 left"; its frames expected go in
// expected.
inline bool is_progress_line(const std::string& line, unsigned long long* expected = nullptr)
{
    unsigned long long done = 0;
    unsigned long long of = 0;
    double rate = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;
    int end = 0;
    const bool matched = std::sscanf(line.c_str(), "twirl-render: %llu/%llu frames  %lf frames/s  %u:%2u left%n", &done,
                                     &of, &rate, &minutes, &seconds, &end) == 5 &&
                         static_cast<size_t>(end) == line.size() && done <= of;
    if (matched && expected) {
        *expected = of;
    }
    return matched;
}

// What a run wrote on stderr but for its progress lines.
inline std::string without_progress_lines(const std::string& err)
{
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!is_progress_line(line)) {
            kept += line + "\n";
        }
    }
    return kept;
}

struct Result {
    int status;
    std::string err;
};

class TwirlRenderFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/twirl-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // twirl-render with these arguments, after the environment settings
    // given (VAR=value ...): its exit status and its stderr.
    Result run(const std::string& args, const std::string& environment = "")
    {
        const std::string err_file = dir_ + "/stderr.txt";
        const std::string command = environment + " " + TWIRL_RENDER_PATH + " " + args + " 2>" + err_file;
        const int raw = std::system(command.c_str());
        std::ifstream in(err_file);
        std::stringstream text;
        text << in.rdbuf();
        std::filesystem::remove(err_file);
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    size_t files_in_dir() const
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) {
            ++count;
        }
        return count;
    }

    std::string dir_;
};
