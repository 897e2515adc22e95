// Test support: twirl-render run as a user runs it, in a folder of its own
// that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
