#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mathx.h"
#include "shapes.h"

namespace assetgen {
namespace {

// Glyphs are drawn in font units, y up from the baseline: x-height 10,
// ascenders 21. The pen is round, with a radius of `pen` units.
constexpr double pen = 1.8;
constexpr double slant = 0.22;  // x gained per unit of height
constexpr double relief = 3.6;  // texels the strokes stand up

using Stroke = std::vector<Point>;

Stroke arc(double cx, double cy, double rx, double ry, double from_deg, double to_deg)
{
    Stroke out;
    int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        double deg = from_deg + (to_deg - from_deg) * i / steps;
        double a = deg * pi / 180.0;
        while (a > pi) {
            a -= 2.0 * pi;
        }
        while (a < -pi) {
            a += 2.0 * pi;
        }
        double s = 0.0;
        double c = 0.0;
        sincos_poly(a, s, c);
        out.push_back({cx + rx * c, cy + ry * s});
    }
    return out;
}

Stroke curve(std::vector<Point> through)
{
    return smooth_curve(through, 8);
}

// c o b a l t, then the swash under them.
std::vector<Stroke> glyph_strokes()
{
    std::vector<Stroke> s;
    s.push_back(arc(4.0, 5.0, 3.8, 5.0, 45.0, 320.0));                          // c
    s.push_back(arc(15.0, 5.0, 3.8, 5.0, 0.0, 360.0));                          // o
    s.push_back(curve({{23.0, 21.0}, {23.1, 10.0}, {23.2, 1.0}}));              // b stem
    s.push_back(arc(27.0, 5.0, 3.8, 5.0, 0.0, 360.0));                          // b bowl
    s.push_back(arc(38.5, 5.0, 3.8, 5.0, 0.0, 360.0));                          // a bowl
    s.push_back(curve({{42.3, 10.0}, {42.3, 4.0}, {42.8, 0.8}, {44.8, 0.2}}));  // a stem
    s.push_back(curve({{49.0, 21.0}, {49.0, 8.0}, {49.4, 1.2}, {51.6, 0.2}}));  // l
    s.push_back(curve({{56.0, 17.5}, {56.0, 8.0}, {56.4, 1.2}, {58.8, 0.2}}));  // t stem
    s.push_back(curve({{52.6, 10.0}, {59.6, 10.0}}));                           // t bar
    s.push_back(curve({{-2.0, -2.0}, {10.0, -4.6}, {34.0, -5.0}, {58.0, -4.2}, {71.0, -1.8}, {76.0, 2.5}}));
    return s;
}

struct Fitted {
    std::vector<Stroke> strokes;  // in texels
    double radius;                // pen radius in texels
    double top, bottom;
};

// Slants the glyphs and fits them, pen included, into the lettering box.
Fitted fit_strokes()
{
    std::vector<Stroke> strokes = glyph_strokes();
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (Stroke& st : strokes) {
        for (Point& p : st) {
            p.x += slant * p.y;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    // The texel box spans whole texels; the pen's round ends cover the
    // outermost ones by just over half.
    double bx0 = lettering_box.x0 + 0.1;
    double bx1 = lettering_box.x1 + 0.9;
    double by0 = lettering_box.y0 + 0.1;
    double by1 = lettering_box.y1 + 0.9;
    double sy = (by1 - by0) / (y1 - y0 + 2.0 * pen);
    Fitted f;
    f.radius = pen * sy;
    double sx = (bx1 - bx0 - 2.0 * f.radius) / (x1 - x0);
    for (Stroke& st : strokes) {
        for (Point& p : st) {
            p.x = bx0 + f.radius + (p.x - x0) * sx;
            p.y = by1 - f.radius - (p.y - y0) * sy;
        }
    }
    f.strokes = std::move(strokes);
    f.top = by0;
    f.bottom = by1;
    return f;
}

}  // namespace

Surface lettering_surface(double x, double y)
{
    static const Fitted fitted = fit_strokes();
    Surface out;
    if (x < lettering_box.x0 - 1 || x > lettering_box.x1 + 2 || y < lettering_box.y0 - 1 || y > lettering_box.y1 + 2) {
        return out;
    }
    double d = 1e30;
    for (const Stroke& st : fitted.strokes) {
        d = std::min(d, polyline_distance(st, x, y));
    }
    double t = fitted.radius - d;
    if (t < 0.0) {
        return out;
    }
    double u = clamp01(t / (fitted.radius * 0.85));
    double v = 1.0 - u;
    out.material = Material::lettering;
    out.height = relief * (1.0 - v * v * v);
    double mid = (fitted.top + fitted.bottom) * 0.5;
    out.elevation = 0.6 * (0.1 - (y - mid) / ((fitted.bottom - fitted.top) * 0.5));
    out.alloy = Alloy::silver;
    return out;
}

}  // namespace assetgen
