// Small math helpers built only from +, -, *, / and sqrt, which IEEE double
// arithmetic rounds the same way everywhere, so the assets come out
// byte-identical whatever the compiler or its library.
#pragma once

#include <cmath>

namespace assetgen {

constexpr double pi = 3.14159265358979323846;

inline double clamp01(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

inline double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

inline double smoothstep(double edge0, double edge1, double x)
{
    double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// x to the power 2^squarings.
inline double pow2n(double x, int squarings)
{
    for (int i = 0; i < squarings; ++i) {
        x *= x;
    }
    return x;
}

// atan2 from a polynomial on [0, 1] (error below 2e-5 rad), so that no
// library transcendental enters the result.
inline double atan2_poly(double y, double x)
{
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0) {
        return 0.0;
    }
    bool swap = ay > ax;
    double z = swap ? ax / ay : ay / ax;
    double z2 = z * z;
    double a = z * (0.99997726 +
                    z2 * (-0.33262347 + z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 + z2 * -0.01172120)))));
    if (swap) {
        a = pi / 2.0 - a;
    }
    if (x < 0.0) {
        a = pi - a;
    }
    return y < 0.0 ? -a : a;
}

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 normalize(Vec3 v)
{
    double len = std::sqrt(dot(v, v));
    return len > 0.0 ? v * (1.0 / len) : v;
}
inline Vec3 lerp(Vec3 a, Vec3 b, double t)
{
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}

}  // namespace assetgen

namespace assetgen {

// sin and cos of an angle in [-pi, pi] from their Taylor series, for the
// same reason as atan2_poly.
inline void sincos_poly(double a, double& s, double& c)
{
    double a2 = a * a;
    double term_s = a;
    double term_c = 1.0;
    s = term_s;
    c = term_c;
    for (int n = 1; n <= 10; ++n) {
        term_s *= -a2 / static_cast<double>((2 * n) * (2 * n + 1));
        term_c *= -a2 / static_cast<double>((2 * n - 1) * (2 * n));
        s += term_s;
        c += term_c;
    }
}

}  // namespace assetgen
