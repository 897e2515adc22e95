#include "palette.h"

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace assetgen {
namespace {

struct Steps {
    int r, g, b;
};

class PaletteBuilder {
public:
    explicit PaletteBuilder(PaletteBytes& bytes) : bytes_(bytes) {}

    void put(Steps s)
    {
        std::size_t at = next_ * 3;
        bytes_[at + 0] = scale_value(s.r);
        bytes_[at + 1] = scale_value(s.g);
        bytes_[at + 2] = scale_value(s.b);
        ++next_;
    }
    void grey_values(std::initializer_list<int> values)
    {
        for (int v : values) {
            int step = v <= 30 ? v / 2 : (v - 1) / 2;
            put({step, step, step});
        }
    }
    std::size_t next() const { return next_; }

private:
    PaletteBytes& bytes_;
    std::size_t next_ = 0;
};

}  // namespace

PaletteBytes build_palette()
{
    PaletteBytes bytes{};
    PaletteBuilder p(bytes);

    // 0-12: the neutral ramp, white first.
    p.grey_values({63, 57, 53, 47, 39, 35, 30, 24, 18, 16, 10, 8, 6});

    // 13-36: warm, red one step up. Two neighbouring pairs are swapped, so
    // the ramp steps back up twice on its way down.
    {
        std::vector<int> green;
        for (int g = 28; g >= 8; --g) {
            green.push_back(g);
        }
        for (int g : {6, 4, 2}) {
            green.push_back(g);
        }
        std::swap(green[4], green[5]);
        std::swap(green[12], green[13]);
        for (int g : green) {
            p.put({g + 1, g, g});
        }
    }

    // 37-42: yellowish, blue one step down.
    for (int s : {29, 24, 19, 14, 9, 4}) {
        p.put({s, s, s - 1});
    }

    // 43-45: three more neutral greys.
    p.grey_values({41, 28, 14});

    // 46-53: green, green one step up.
    for (int s : {26, 24, 21, 19, 16, 14, 11, 9}) {
        p.put({s, s + 1, s});
    }

    // 54-100: green-cyan in four light-to-dark runs: the first ends on a
    // neutral grey, the last deepens its tint toward the dark end.
    for (int g : {28, 26, 24}) {
        p.put({g - 2, g, g - 1});
    }
    p.grey_values({43});
    for (int g : {29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 6, 5, 4}) {
        p.put({g - 2, g, g - 1});
    }
    for (int g : {30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4}) {
        p.put({g - 3, g, g - 1});
    }
    for (int g : {31, 29, 27, 25, 23, 21, 19, 17}) {
        p.put({g - 4, g, g - 1});
    }
    for (int g : {16, 15, 14}) {
        p.put({g - 5, g, g - 1});
    }
    for (int g : {13, 12, 11}) {
        p.put({g - 6, g, g - 1});
    }

    // 101-110: neutral greys for highlights and deep shadow.
    p.grey_values({61, 55, 49, 45, 37, 33, 26, 22, 12, 4});

    // 111-209: cyan, the metal itself: four light-to-dark runs, red one to
    // five steps below green = blue, each run more tinted than the one
    // before. Taken together they give the shading about a hundred
    // brightness levels at several strengths of tint.
    for (int g = 31; g >= 7; --g) {
        p.put({g - 1, g, g});
    }
    for (int g = 30; g >= 6; --g) {
        p.put({g - 2, g, g});
    }
    for (int g = 28; g >= 4; --g) {
        p.put({g - 3, g, g});
    }
    for (int g = 26; g >= 14; --g) {
        p.put({g - 4, g, g});
    }
    for (int g = 13; g >= 5; --g) {
        p.put({g - 5, g, g});
    }
    // Below that red is already zero, so the tint narrows toward black.
    p.put({0, 3, 3});
    p.put({0, 2, 2});

    // 210-228: blue-cyan in three runs; the first and second end on greys.
    for (Steps s : {Steps{13, 17, 18}, Steps{12, 15, 16}, Steps{10, 13, 14}}) {
        p.put(s);
    }
    p.grey_values({20});
    for (Steps s : {Steps{28, 30, 31}, Steps{27, 29, 31}, Steps{27, 29, 30}, Steps{26, 28, 30}, Steps{26, 28, 29},
                    Steps{25, 27, 29}, Steps{25, 26, 28}}) {
        p.put(s);
    }
    p.grey_values({51});
    for (Steps s : {Steps{26, 29, 31}, Steps{26, 28, 31}, Steps{25, 28, 30}, Steps{24, 27, 29}, Steps{24, 26, 28},
                    Steps{23, 25, 27}, Steps{22, 23, 24}}) {
        p.put(s);
    }

    // 229-240: blue, blue one step up.
    for (int s : {28, 26, 24, 22, 19, 17, 15, 13, 10, 8, 5, 3}) {
        p.put({s, s, s + 1});
    }

    // 241: a lone light grey.
    p.grey_values({59});

    // 242-254: purple, green one step down.
    for (int s : {28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 7, 5, 3}) {
        p.put({s, s - 1, s});
    }

    // 255: black.
    p.put({0, 0, 0});
    if (p.next() != palette_entries) {
        throw std::logic_error("palette families do not add up to 256 entries");
    }
    return bytes;
}

}  // namespace assetgen
