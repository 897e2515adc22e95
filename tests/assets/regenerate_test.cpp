// The committed assets are exactly what the generator writes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "asset_files.h"

namespace {

// Runs the generator into a fresh temporary directory and compares each file with its committed
// twin.
TEST(RegenerateTest, GeneratorWritesTheCommittedFilesByteForByte)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "twirl-assetgen-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    std::string command = std::string("\"") + TWIRL_ASSETGEN + "\" --quiet --out-dir \"" + dir.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const char* name : {"palette.pal", "texture.raw", "exit_screen.bin"}) {
        std::vector<uint8_t> fresh = read_file_bytes((dir / name).string());
        std::vector<uint8_t> committed = read_asset(name);
        // An unreadable file reads as empty, so two missing files would otherwise compare equal.
        EXPECT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == committed) << name << " differs from the generator's output; run the "
                                        << "twirl-assets-regenerate target";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
