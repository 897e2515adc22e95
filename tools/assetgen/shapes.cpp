/*
 * Plane geometry with no state between calls: a signed distance to a rounded rectangle, an
 * unsigned distance to a chain of segments, and a curve sampler whose result is itself such a
 * chain and can be passed on to the distance function.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

double distance(const RoundRect& rect, double x, double y)
{
    double cx = (rect.x0 + rect.x1) * 0.5;
    double cy = (rect.y0 + rect.y1) * 0.5;
    double hx = (rect.x1 - rect.x0) * 0.5;
    double hy = (rect.y1 - rect.y0) * 0.5;
    // A point takes the radius of its own half, split at the centre line.
    double r = y < cy ? rect.radius_top : rect.radius_bottom;
    double qx = std::fabs(x - cx) - (hx - r);
    double qy = std::fabs(y - cy) - (hy - r);
    double ox = std::max(qx, 0.0);
    double oy = std::max(qy, 0.0);
    // For a square from 0 to 10 with radius 2, the point (13, 5) gives qx = 5, qy = -3 and a
    // distance of 5 + 0 - 2 = 3; the centre gives 0 - 3 - 2 = -5.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double polyline_distance(const std::vector<Point>& line, double x, double y)
{
    // With fewer than two points no segment is measured and the result stays huge, 1e15.
    double best = 1e30;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        Point a = line[i];
        Point b = line[i + 1];
        double abx = b.x - a.x;
        double aby = b.y - a.y;
        double apx = x - a.x;
        double apy = y - a.y;
        double len2 = abx * abx + aby * aby;
        // A segment of zero length is measured as a point, which avoids dividing by zero.
        double t = len2 > 0.0 ? std::clamp((apx * abx + apy * aby) / len2, 0.0, 1.0) : 0.0;
        double dx = apx - abx * t;
        double dy = apy - aby * t;
        best = std::min(best, dx * dx + dy * dy);
    }
    return std::sqrt(best);
}

std::vector<Point> smooth_curve(const std::vector<Point>& through, int steps)
{
    std::vector<Point> out;
    if (through.size() < 2) {
        return through;
    }
    std::size_t n = through.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The end points stand in for their missing neighbours.
        Point p0 = through[i == 0 ? 0 : i - 1];
        Point p1 = through[i];
        Point p2 = through[i + 1];
        Point p3 = through[i + 2 < n ? i + 2 : n - 1];
        // Stopping short of t = 1 keeps joints from appearing twice; the last point is added after
        // the loops. Three points at 4 steps give 9.
        for (int s = 0; s < steps; ++s) {
            double t = static_cast<double>(s) / static_cast<double>(steps);
            double t2 = t * t;
            double t3 = t2 * t;
            auto blend = [&](double a, double b, double c, double d) {
                return 0.5 * (2.0 * b + (-a + c) * t + (2.0 * a - 5.0 * b + 4.0 * c - d) * t2 +
                              (-a + 3.0 * b - 3.0 * c + d) * t3);
            };
            out.push_back({blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    out.push_back(through.back());
    return out;
}

}  // namespace assetgen
