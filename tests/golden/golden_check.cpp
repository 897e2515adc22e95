// Checks a face's trace file against the golden trace of the same name, for
// the faces that are not C++ tests (the page):
//   twirl_golden_check NAME TRACE_FILE PICTURE_FILE|- PICTURE_DIR
// PICTURE_FILE holds the face's picture of the first differing frame (its
// 64,000 indices, then its 768 palette bytes), or - when there is none.
// Prints the verdict in one line; status 0 when they agree, 1 when not.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "golden.h"
#include "platform/pc_types.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: twirl_golden_check NAME TRACE_FILE PICTURE_FILE|- PICTURE_DIR\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream trace;
    trace << in.rdbuf();
    const std::string picture_file = argv[3];
    const PictureSource source = [&](uint64_t, ShownPicture& picture) {
        std::ifstream raw(picture_file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
        if (picture_file == "-" || bytes.size() != frame_buffer_bytes + palette_bytes) {
            return false;
        }
        picture.pixels.assign(bytes.begin(), bytes.begin() + frame_buffer_bytes);
        picture.palette.assign(bytes.begin() + frame_buffer_bytes, bytes.end());
        return true;
    };
    const std::string mismatch = compare_with_golden(argv[1], trace.str(), source, argv[4]);
    if (mismatch.empty()) {
        std::printf("%s: the golden trace's lines are equal\n", argv[1]);
        return 0;
    }
    std::printf("%s\n", mismatch.c_str());
    return 1;
}
