// twirl-render's --help and --version: the help gives the exit statuses as
// the man page does, and the version is one line on standard output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../support/man_page.h"
#include "arguments.h"
#include "twirl_render_folder.h"

namespace {

using TwirlRenderHelp = TwirlRenderFolder;

// --help gives the exit statuses in the man page's words.
TEST_F(TwirlRenderHelp, GivesTheExitStatusesAsTheManPageDoes)
{
    const std::string help = usage_text();
    const size_t at = help.find("Exit status: ");
    ASSERT_NE(at, std::string::npos);
    const size_t end = help.find("\n\n", at);
    const std::string statuses = plain_words(help.substr(at + 13, end == std::string::npos ? end : end - at - 13));
    const std::string page = man_paragraph(TWIRL_RENDER_MAN_PAGE, "EXIT STATUS");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(statuses, page);
    for (const char* status : {"0 when", "1 when", "2 for", "3 when"}) {
        EXPECT_NE(statuses.find(status), std::string::npos) << status;
    }
}

TEST_F(TwirlRenderHelp, VersionIsOneLineOnStandardOutput)
{
    const std::string out = dir_ + "/version.txt";
    const Result result = run("--version >" + out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const std::string version = text.str();
    ASSERT_GT(version.size(), std::string("twirl-render \n").size()) << version;
    EXPECT_EQ(version.rfind("twirl-render ", 0), 0u) << version;
    EXPECT_EQ(version.find('\n'), version.size() - 1) << version;
    EXPECT_NE(std::string("0123456789").find(version[13]), std::string::npos) << version;
}

}  // namespace
