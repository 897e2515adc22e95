/*
 * Checks how the twirl command line is turned into an Arguments value and that the usage text
 * agrees with it. A table of command lines, each with its expected result, feeds one parameterized
 * test that puts the program name in front, parses, and compares the action, the flags and the
 * error. Separate tests cover what the table has no column for: the picture mode chosen, the
 * length of an error, and the wording of the usage text with and without a window. The picture
 * modes and the exit statuses are compared with the mode table and the man page, so a change to
 * one of them has to be carried through to the usage text.
 */
#include "twirl/arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../support/man_page.h"

namespace {

using Action = Arguments::Action;

// Rows fill this by position, so a new field or a changed order means editing every row of the
// table.
struct ArgumentCase {
    std::vector<const char*> args;  // after the program name
    Action action;
    bool windowed;
    bool terminal;
    bool stats;
    // Left as "" in the other rows, where the test requires the parsed error to be empty instead.
    const char* error_contains;  // for Action::error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgumentCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.args.size() << " arguments";
}

// The flags are compared for help and error rows too: "--windowed --help" gives help with windowed
// still set. An unknown option after --help is still an error, while --help before --version wins.
// Control characters come back as '?', so "a\nb\x1b[2J" is quoted as 'a?b?[2J'.
const ArgumentCase argument_cases[] = {
    {{}, Action::run, false, false, false, ""},
    {{"--windowed"}, Action::run, true, false, false, ""},
    {{"--terminal"}, Action::run, false, true, false, ""},
    {{"--stats", "--windowed"}, Action::run, true, false, true, ""},
    {{"--windowed", "--windowed"}, Action::run, true, false, false, ""},
    {{"--help"}, Action::help, false, false, false, ""},
    {{"-h"}, Action::help, false, false, false, ""},
    {{"--windowed", "--help"}, Action::help, true, false, false, ""},
    {{"--version"}, Action::version, false, false, false, ""},
    {{"--help", "--version"}, Action::help, false, false, false, ""},
    {{"--bogus"}, Action::error, false, false, false, "'--bogus'"},
    {{"--help", "--bogus"}, Action::error, false, false, false, "'--bogus'"},
    {{"windowed"}, Action::error, false, false, false, "'windowed'"},
    {{"--windowed=1"}, Action::error, false, false, false, "'--windowed=1'"},
    {{""}, Action::error, false, false, false, "''"},
    {{"-"}, Action::error, false, false, false, "'-'"},
    {{"a\nb\x1b[2J"}, Action::error, false, false, false, "'a?b?[2J'"},
    {{"--windowed", "--terminal"}, Action::error, true, true, false, "cannot be used together"},
    {{"--terminal=kitty"}, Action::run, false, true, false, ""},
    {{"--terminal=auto", "--stats"}, Action::run, false, true, true, ""},
    {{"--terminal=pixels"}, Action::error, false, true, false, "'pixels' (it is one of auto, blocks, sixel, kitty)"},
    {{"--terminal="}, Action::error, false, true, false, "''"},
    {{"--windowed", "--terminal=sixel"}, Action::error, true, true, false, "cannot be used together"},
};

TEST(Arguments, TerminalModes)
{
    using Mode = PictureMode;
    const std::pair<const char*, Mode> modes[] = {{"--terminal", Mode::automatic}, {"--terminal=auto", Mode::automatic},
                                                  {"--terminal=blocks", Mode::blocks}, {"--terminal=sixel", Mode::sixel},
                                                  {"--terminal=kitty", Mode::kitty}};
    for (const auto& [arg, mode] : modes) {
        const char* argv[] = {"twirl", arg};
        EXPECT_EQ(parse_arguments(2, argv).terminal_mode, mode) << arg;
    }
}

class ArgumentTable : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTable, Parses)
{
    const ArgumentCase& c = GetParam();
    std::vector<const char*> argv = {"twirl"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Arguments parsed = parse_arguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.windowed, c.windowed);
    EXPECT_EQ(parsed.terminal, c.terminal);
    EXPECT_EQ(parsed.stats, c.stats);
    if (c.action == Action::error) {
        EXPECT_NE(parsed.error.find(c.error_contains), std::string::npos) << parsed.error;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(parsed.error.rfind("twirl: ", 0), 0u) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        EXPECT_EQ(parsed.error.find('\x1b'), std::string::npos);
    } else {
        EXPECT_TRUE(parsed.error.empty());
    }
}

// GoogleTest wants unique names of letters, digits and underscores. The index keeps them unique
// whatever the arguments are, and other characters become X: {"--windowed"} at index 1 is
// case1_XXwindowed.
std::string command_line_name(const testing::TestParamInfo<ArgumentCase>& info)
{
    std::string name = "case" + std::to_string(info.index);
    for (const char* arg : info.param.args) {
        name += '_';
        for (const char* p = arg; *p; ++p) {
            const char c = *p;
            name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : 'X';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ArgumentTable, testing::ValuesIn(argument_cases), command_line_name);

TEST(Arguments, AnOverlongArgumentIsCutInTheError)
{
    const std::string long_arg(5000, 'x');
    const char* argv[] = {"twirl", long_arg.c_str()};
    const Arguments parsed = parse_arguments(2, argv);
    EXPECT_EQ(parsed.action, Action::error);
    EXPECT_LT(parsed.error.size(), 120u);
    // The dots must directly follow the kept part of the argument, which shows that it was cut.
    EXPECT_NE(parsed.error.find("xxx..."), std::string::npos);
}

TEST(Arguments, UsageNamesEveryOption)
{
    for (bool has_window : {true, false}) {
        const std::string usage = usage_text(has_window);
        for (const char* option : {"--windowed", "--terminal", "--stats", "--help", "--version"}) {
            EXPECT_NE(usage.find(option), std::string::npos) << option;
        }
    }
    EXPECT_NE(usage_text(false).find("without SDL2"), std::string::npos);
    EXPECT_EQ(usage_text(true).find("without SDL2"), std::string::npos);
}

// The modes come from the terminal's table: each is listed under
// --terminal=MODE (at its column, as the bench reads them), is taken by
// --terminal=NAME, and is named where an unknown one is refused.
TEST(Arguments, EveryPictureModeOfTheTable)
{
    const std::string usage = usage_text(true);
    const char* unknown[] = {"twirl", "--terminal=pixels"};
    const std::string refusal = parse_arguments(2, unknown).error;
    for (const PictureModeRow& row : picture_modes()) {
        // The newline and 20 spaces pin the column, and the space after the name stops a longer
        // name from matching.
        const std::string listed = "\n" + std::string(20, ' ') + row.name + " ";
        EXPECT_NE(usage.find(listed), std::string::npos) << row.name;
        const std::string arg = std::string("--terminal=") + row.name;
        const char* argv[] = {"twirl", arg.c_str()};
        const Arguments parsed = parse_arguments(2, argv);
        EXPECT_EQ(parsed.action, Action::run) << row.name;
        EXPECT_EQ(parsed.terminal_mode, row.mode) << row.name;
        EXPECT_NE(refusal.find(row.name), std::string::npos) << row.name;
    }
}

}  // namespace

namespace {

// --help gives the exit statuses in the man page's words.
TEST(Arguments, UsageGivesTheExitStatusesAsTheManPageDoes)
{
    const std::string page = man_paragraph(TWIRL_MAN_PAGE, "EXIT STATUS");
    ASSERT_FALSE(page.empty());
    for (bool has_window : {true, false}) {
        const std::string usage = usage_text(has_window);
        const size_t at = usage.find("Exit status: ");
        ASSERT_NE(at, std::string::npos);
        // 13 is the length of "Exit status: ". Everything after it is compared, so the exit
        // statuses must stay last in the usage text.
        EXPECT_EQ(plain_words(usage.substr(at + 13)), page);
    }
}

}  // namespace
