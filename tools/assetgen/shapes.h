// Signed distances of the flat shapes the height field is built from:
// negative inside, in texels.
#pragma once

#include <vector>

namespace assetgen {

struct Point {
    double x, y;
};

// An axis-aligned rectangle [x0, x1) x [y0, y1) with rounded corners; the
// top and bottom corners may round differently.
struct RoundRect {
    double x0, y0, x1, y1;
    double radius_top, radius_bottom;
};

double distance(const RoundRect& rect, double x, double y);

// Distance to the centre line of a polyline (not signed).
double polyline_distance(const std::vector<Point>& line, double x, double y);

// A smooth curve through the points (Catmull-Rom), as a polyline with
// `steps` segments per span.
std::vector<Point> smooth_curve(const std::vector<Point>& through, int steps);

}  // namespace assetgen
