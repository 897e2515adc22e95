#include "emblem.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "mathx.h"
#include "shapes.h"

namespace assetgen {
namespace {

// Rises from 0 at a slab's edge to 1 where its bevel meets the top face;
// steepest at the edge, so every slab gets a crisp rim.
double bevel_profile(double u)
{
    u = clamp01(u);
    double v = 1.0 - u;
    return 1.0 - v * v * v;
}

struct Slab {
    RoundRect rect;
    double bevel;    // width of the bevel, texels
    double base;     // height of its outer edge
    double rise;     // height of the top face above the edge
    double horizon;  // where the reflected horizon crosses the face, -1 top to 1 bottom
    double lean;     // how much the horizon drops to the right
    Alloy alloy;
    double sweep = 0.5;  // elevation change from the face's middle to its edge
};

// An off-balance cluster round a square core: two spires above, a wing
// high on the left and one low on the right, a pillar, the foot and a slab
// across it below, and thin bars. Where slabs overlap the higher one shows.
constexpr std::array<Slab, 19> slabs{{
    // the tall spire, up to the top row, with a plate on it, and a shorter
    // spire beside it
    {{98, 8, 148, 154, 16, 16}, 7, 0, 11, 0.2, 0.4, Alloy::steel},
    {{110, 22, 136, 84, 9, 9}, 4, 11, 5, 0.3, 0.4, Alloy::steel},
    {{148, 26, 192, 138, 14, 14}, 6, 2, 9, 0.0, 0.4, Alloy::steel},
    // the left wing, high, to the left edge
    {{32, 58, 112, 100, 14, 14}, 6, 8, 10, 0.1, -0.3, Alloy::steel},
    {{42, 68, 96, 90, 8, 8}, 4, 18, 5, 0.2, -0.3, Alloy::steel},
    // the left pillar
    {{44, 104, 90, 194, 13, 13}, 6, 4, 10, -0.2, 0.0, Alloy::steel},
    // the right wing, low, to the right edge
    {{150, 106, 225, 160, 14, 14}, 6, 8, 10, 0.0, -0.3, Alloy::steel},
    {{176, 118, 214, 148, 8, 8}, 4, 18, 5, 0.1, -0.3, Alloy::steel},
    // the foot, running on past the tile's lower edge, with a polished trim
    // along its end that the edge cuts through
    {{118, 172, 182, 272, 16, 16}, 7, 4, 11, -0.3, 0.4, Alloy::steel},
    {{118, 250.6, 182, 262, 3, 3}, 1.6, 15, 2, 0.05, 0.0, Alloy::steel, 0.1},
    // the slab across the foot
    {{70, 158, 142, 212, 13, 13}, 6, 12, 10, 0.0, -0.3, Alloy::steel},
    // thin bars
    {{120, 16, 208, 30, 7, 7}, 4, 14, 5, 0.0, 0.0, Alloy::violet},
    {{40, 110, 66, 150, 8, 8}, 4, 16, 6, 0.0, 0.0, Alloy::warm},
    {{184, 166, 220, 182, 7, 7}, 4, 6, 6, 0.0, 0.0, Alloy::blue},
    {{190, 184, 206, 228, 8, 8}, 4, 2, 7, 0.0, 0.0, Alloy::sage},
    {{36, 196, 112, 208, 6, 6}, 4, 2, 5, 0.0, 0.0, Alloy::straw},
    {{74, 26, 90, 52, 8, 8}, 4, 2, 6, 0.0, 0.0, Alloy::silver},
    {{200, 50, 216, 96, 8, 8}, 4, 2, 7, 0.0, 0.0, Alloy::silver},
    // the core that holds the spiral
    {{84, 88, 172, 178, 22, 22}, 7, 24, 8, -0.9, 0.25, Alloy::steel},
}};

constexpr std::size_t core = 18;

// The spiral: a round tube winding out from the core's middle.
constexpr double spiral_x = 128.0;
constexpr double spiral_y = 133.0;
constexpr double spiral_start = 5.0;   // radius where it begins
constexpr double spiral_pitch = 15.0;  // radius gained per turn
constexpr double spiral_turns = 2.3;
constexpr double tube_radius = 5.4;
constexpr double tube_height = 6.0;
constexpr double eye_radius = 7.0;  // the knob it starts from

// Distance from the spiral's centre line.
double spiral_distance(double dx, double dy)
{
    double r = std::sqrt(dx * dx + dy * dy);
    double turn = atan2_poly(dy, dx) / (2.0 * pi);
    if (turn < 0.0) {
        turn += 1.0;
    }
    double best = 1e30;
    for (int k = 0; k <= 3; ++k) {
        double s = turn + k;
        if (s > spiral_turns) {
            break;
        }
        best = std::min(best, std::fabs(r - (spiral_start + spiral_pitch * s)));
    }
    // a round cap at the outer end
    static const Point cap = [] {
        double a = spiral_turns * 2.0 * pi;
        while (a > pi) {
            a -= 2.0 * pi;
        }
        double sn = 0.0;
        double cs = 0.0;
        sincos_poly(a, sn, cs);
        double rr = spiral_start + spiral_pitch * spiral_turns;
        return Point{rr * cs, rr * sn};
    }();
    double ex = dx - cap.x;
    double ey = dy - cap.y;
    return std::min(best, std::sqrt(ex * ex + ey * ey));
}

// The tube's height above the core's face, or a negative value off it.
double spiral_height(double dx, double dy)
{
    double eye = std::sqrt(dx * dx + dy * dy) / eye_radius;
    double h = eye < 1.0 ? (tube_height + 1.0) * std::sqrt(1.0 - eye * eye) : -1.0;
    double d = spiral_distance(dx, dy) / tube_radius;
    if (d < 1.0) {
        h = std::max(h, tube_height * std::sqrt(1.0 - d * d));
    }
    return h;
}

}  // namespace

Surface emblem_surface(double x, double y)
{
    Surface best;
    for (std::size_t i = 0; i < slabs.size(); ++i) {
        const Slab& s = slabs[i];
        double t = -distance(s.rect, x, y);
        if (t < 0.0) {
            continue;
        }
        Surface here;
        here.material = Material::emblem;
        here.alloy = s.alloy;
        here.height = s.base + s.rise * bevel_profile(t / s.bevel);
        double cx = (s.rect.x0 + s.rect.x1) * 0.5;
        double cy = (s.rect.y0 + s.rect.y1) * 0.5;
        double across = (y - cy + s.lean * (x - cx)) / ((s.rect.y1 - s.rect.y0) * 0.5);
        here.elevation = s.sweep * (s.horizon - across);
        if (i == core) {
            double dx = x - spiral_x;
            double dy = y - spiral_y;
            double tube = spiral_height(dx, dy);
            if (tube > 0.0) {
                here.height += tube;
                // the tube catches the sky where the core's face shows floor
                here.elevation = 0.5 * (0.3 - (dy - 0.4 * dx) / 40.0);
            }
        }
        best = higher(best, here);
    }
    return best;
}

}  // namespace assetgen
