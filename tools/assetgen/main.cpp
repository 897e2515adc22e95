// twirl-assetgen: writes the stored palette, texture and end screen, and
// optionally their previews.
//
//   twirl-assetgen [--out-dir DIR] [--docs-dir DIR] [--quiet]
//
// The asset files go to DIR (default: the current directory) as
// palette.pal, texture.raw and exit_screen.bin; with --docs-dir the previews
// texture.png and palette.png go there too.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "end_screen.h"
#include "palette.h"
#include "previews.h"
#include "texture.h"

namespace {

// Returns false, with the path on stderr, if opening, writing or closing fails. An existing file
// is truncated on opening, so a failed write does not keep its old contents. Missing directories
// are not created.
bool write_file(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffered bytes, so the stream is tested only afterwards; a test before
    // this would miss an error in that last flush. A failed open also leaves the stream in a
    // failed state, so one test covers every step.
    out.close();
    if (!out) {
        std::fprintf(stderr, "twirl-assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Tallies texels per palette entry. The shares divide by a fixed 65536, so they hold only for a
// texture of that many texels: 16384 texels print as 25.0 %.
void report(const std::vector<uint8_t>& texture, const assetgen::PaletteBytes& palette)
{
    std::array<std::size_t, 256> count{};
    for (uint8_t t : texture) {
        ++count[t];
    }
    int used = 0;
    std::string unused;
    for (std::size_t i = 0; i < count.size(); ++i) {
        if (count[i] != 0) {
            ++used;
        } else {
            unused.push_back(' ');
            unused.append(std::to_string(i));
        }
    }
    std::printf("background: %zu texels (%.1f %%)\n", count[0], 100.0 * static_cast<double>(count[0]) / 65536.0);
    std::printf("entries used: %d; unused:%s\n", used, unused.c_str());
    std::array<std::size_t, 256> order{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Stable, and started from ascending indices, so entries with equal counts stay in index
    // order: counts 5, 9, 5 for entries 0, 1, 2 give 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return count[a] > count[b]; });
    std::printf("most frequent:");
    for (std::size_t k = 0; k < 6; ++k) {
        std::size_t e = order[k];
        // Each entry takes three consecutive palette bytes, so entry 10 starts at byte 30.
        std::printf(" %zu (%d,%d,%d) %.1f %%;", e, palette[3 * e], palette[3 * e + 1], palette[3 * e + 2],
                    100.0 * static_cast<double>(count[e]) / 65536.0);
    }
    std::printf("\n");
}

}  // namespace

// Exits with 0 on success, 1 when an output fails and 2 on bad usage, which is caught before
// anything is built or written.
int main(int argc, char** argv)
{
    std::string out_dir = ".";
    std::string docs_dir;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A directory option given last has no value and falls through to the usage message. If an
        // option is repeated, the last one wins.
        if ((arg == "--out-dir" || arg == "--docs-dir") && i + 1 < argc) {
            (arg == "--out-dir" ? out_dir : docs_dir) = argv[++i];
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            std::fprintf(stderr, "usage: twirl-assetgen [--out-dir DIR] [--docs-dir DIR] [--quiet]\n");
            return 2;
        }
    }

    const assetgen::PaletteBytes palette = assetgen::build_palette();
    const std::vector<uint8_t> texture = assetgen::build_texture(palette);
    const assetgen::ScreenBytes screen = assetgen::build_end_screen();

    // Stops at the first failure; files already written stay in place.
    bool ok = write_file(out_dir + "/palette.pal", palette.data(), palette.size()) &&
              write_file(out_dir + "/texture.raw", texture.data(), texture.size()) &&
              write_file(out_dir + "/exit_screen.bin", screen.data(), screen.size());
    if (ok && !docs_dir.empty()) {
        std::string error;
        // The second preview is skipped if the first fails, so it cannot overwrite the first one's
        // error text.
        ok = assetgen::write_texture_preview(docs_dir + "/texture.png", texture, palette, error) &&
             assetgen::write_palette_preview(docs_dir + "/palette.png", palette, error);
        if (!ok) {
            std::fprintf(stderr, "twirl-assetgen: %s\n", error.c_str());
        }
    }
    if (ok && !quiet) {
        report(texture, palette);
    }
    return ok ? 0 : 1;
}
