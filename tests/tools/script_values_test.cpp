// twirl-render's script options against the table of script values that the
// page is run against too (tests/lab/script_value_cases.tsv), and the bound
// on a script's size.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"

namespace {

struct ValueCase {
    std::string name;
    std::string value;
    std::string expect;
};

// Reads the table row by row, skipping blank lines and those that start with #. A file that cannot
// be opened gives an empty vector rather than an error, so the caller has to check the count.
std::vector<ValueCase> value_cases()
{
    std::vector<ValueCase> cases;
    std::ifstream in(TWIRL_SCRIPT_VALUE_CASES);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Only the first two tabs split a row; a later one stays in expect. With ab, c and ok
        // parted by tabs, first is 2 and second is 4, which gives substr(0, 2), substr(3, 1) and
        // substr(5).
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        cases.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return cases;
}

// The bytes of a script as the table writes them: FRAME:HH[,HH...].
std::string bytes_of(const RunScript& script)
{
    std::string text;
    for (const auto& [frame, bytes] : script.keyboard_bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(frame);
        text += ':';
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Room for a comma, two hex digits and the terminating null. Bytes 01 and 81 on frame
            // 5 come out as 5:01,81.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02x", i ? "," : "", bytes[i]);
            text += hex;
        }
    }
    return text;
}

TEST(ScriptValues, TwirlRenderReadsTheTableOfValues)
{
    const std::vector<ValueCase> cases = value_cases();
    ASSERT_GE(cases.size(), 20u) << "no table at " << TWIRL_SCRIPT_VALUE_CASES;
    for (const ValueCase& c : cases) {
        std::string error;
        const auto command = parse_arguments({"run", "--" + c.name, c.value}, error);
        // The table leaves out the option's name: "error X" in expect stands for the message
        // "option --name X", and substr(6) drops "error ".
        if (c.expect.rfind("error ", 0) == 0) {
            EXPECT_FALSE(command) << c.name << "=" << c.value;
            EXPECT_EQ(error, "option --" + c.name + " " + c.expect.substr(6)) << c.name << "=" << c.value;
        } else {
            ASSERT_TRUE(command) << c.name << "=" << c.value << ": " << error;
            EXPECT_EQ("ok " + bytes_of(command->run.script), c.expect) << c.name << "=" << c.value;
        }
    }
}

TEST(ScriptValues, AScriptHoldsABoundedNumberOfBytes)
{
    std::vector<std::string> args = {"run"};
    // Each --esc-at adds two bytes, so half the maximum fills the script exactly. The frames all
    // differ, which gives each option its own entry in keyboard_bytes.
    for (size_t i = 0; i < max_script_bytes / 2; ++i) {
        args.push_back("--esc-at");
        args.push_back(std::to_string(max_script_bytes - i));  // descending
    }
    std::string error;
    const auto full = parse_arguments(args, error);
    ASSERT_TRUE(full) << error;
    EXPECT_EQ(full->run.script.byte_count(), max_script_bytes);
    EXPECT_EQ(full->run.script.keyboard_bytes.size(), max_script_bytes / 2);

    args.push_back("--scancodes");
    args.push_back("1:1e");
    EXPECT_FALSE(parse_arguments(args, error));
    EXPECT_EQ(error, "option --scancodes: a run script holds at most 16384 keyboard bytes");

    // One value past the bound is refused without being stored whole.
    std::string many = "1:1e";
    // With the 1e already there, this makes max_script_bytes + 1 bytes in one option.
    for (size_t i = 0; i < max_script_bytes; ++i) {
        many += ",9e";
    }
    EXPECT_FALSE(parse_arguments({"run", "--scancodes", many}, error));
    EXPECT_EQ(error, "option --scancodes: a run script holds at most 16384 keyboard bytes");
}

}  // namespace
