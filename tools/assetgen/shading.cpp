#include "shading.h"

#include <array>
#include <cmath>

namespace assetgen {
namespace {

struct Key {
    double at;
    Vec3 colour;
};

// The environment along its elevation, from the floor (-) through the
// horizon (0) to the sky (+). The step at 0 is the sharp horizon line that
// makes the metal read as a mirror.
constexpr std::array<Key, 7> ground{{
    {-1.6, {54, 54, 51}},
    {-1.35, {46, 47, 44}},
    {-1.05, {34, 38, 36}},
    {-0.75, {21, 28, 27}},
    {-0.45, {10, 18, 18}},
    {-0.2, {3, 9, 10}},
    {0.0, {1, 5, 6}},
}};
constexpr std::array<Key, 7> sky{{
    {0.0, {60, 63, 63}},
    {0.08, {54, 60, 60}},
    {0.3, {40, 50, 51}},
    {0.6, {30, 38, 42}},
    {0.9, {25, 29, 35}},
    {1.2, {34, 35, 42}},
    {1.6, {54, 55, 60}},
}};

template <std::size_t n>
Vec3 sample(const std::array<Key, n>& keys, double at)
{
    if (at <= keys[0].at) {
        return keys[0].colour;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (at <= keys[i].at) {
            double t = (at - keys[i - 1].at) / (keys[i].at - keys[i - 1].at);
            return lerp(keys[i - 1].colour, keys[i].colour, t);
        }
    }
    return keys[n - 1].colour;
}

Vec3 environment(Vec3 r, const Surface& s)
{
    double elevation = -r.y + 0.25 * r.x + s.elevation * r.z;
    Vec3 c = elevation < 0.0 ? sample(ground, elevation) : sample(sky, elevation);
    // the left of the room is a shade warmer, the right a shade bluer
    return c + (r.x < 0.0 ? Vec3{1.5, 0.5, -1.0} : Vec3{-0.3, 0.0, 1.5}) * std::fabs(r.x);
}

const Vec3 key_light = normalize({-0.45, -0.6, 0.66});
const Vec3 rim_light = normalize({0.55, 0.4, 0.75});
const Vec3 key_colour{63, 62, 60};  // a warm lamp
const Vec3 rim_colour{60, 60, 63};  // a cool one

// Each alloy keeps a share of the environment's own tint and adds one of
// its own, which fades out toward black.
Vec3 apply_alloy(Vec3 c, Alloy alloy)
{
    double lum = 0.30 * c.x + 0.59 * c.y + 0.11 * c.z;
    Vec3 grey{lum, lum, lum};
    Vec3 own{0, 0, 0};
    double keep = 0.15;
    switch (alloy) {
    case Alloy::steel:
        return c;
    case Alloy::silver:
        break;
    case Alloy::warm:
        own = {1.4, -0.6, -0.6};
        break;
    case Alloy::violet:
        own = {1.2, -0.8, 1.2};
        break;
    case Alloy::blue:
        own = {-0.2, -0.2, 1.8};
        break;
    case Alloy::straw:
        own = {0.4, 0.4, -1.6};
        break;
    case Alloy::sage:
        own = {-1.0, 1.0, -1.0};
        break;
    }
    return grey + (c - grey) * keep + own * clamp01(lum / 10.0);
}

}  // namespace

Vec3 shade(const ShadePoint& p)
{
    Vec3 n = p.normal;
    Vec3 r{2.0 * n.z * n.x, 2.0 * n.z * n.y, 2.0 * n.z * n.z - 1.0};
    Vec3 c = apply_alloy(environment(r, p.surface), p.surface.alloy);
    double k = dot(r, key_light);
    c = lerp(c, key_colour, k > 0.0 ? clamp01(pow2n(k, 6)) : 0.0);
    double k2 = dot(r, rim_light);
    c = lerp(c, rim_colour, k2 > 0.0 ? clamp01(0.6 * pow2n(k2, 5)) : 0.0);
    c = c * (1.0 - 0.6 * clamp01(p.crease));
    return c;
}

PaletteMatcher::PaletteMatcher(const PaletteBytes& palette)
{
    for (std::size_t i = 0; i < palette_entries; ++i) {
        entries_.push_back({static_cast<double>(palette[3 * i]), static_cast<double>(palette[3 * i + 1]),
                            static_cast<double>(palette[3 * i + 2])});
    }
}

uint8_t PaletteMatcher::nearest(Vec3 c) const
{
    std::size_t best = 1;
    double best_d = 1e30;
    for (std::size_t i = 1; i + 1 < entries_.size(); ++i) {
        Vec3 e = entries_[i];
        double dr = c.x - e.x;
        double dg = c.y - e.y;
        double db = c.z - e.z;
        double dy = 0.30 * dr + 0.59 * dg + 0.11 * db;
        double t1 = dr - dg;
        double t2 = db - dg;
        double d = 6.0 * dy * dy + t1 * t1 + t2 * t2;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace assetgen
