#include "tsblock/drawgraph/measures.h"

#include <Eigen/Dense>

#include <map>
#include <random>

namespace TSDG {

void deterministicShuffle(TsGePoint3dArray& a, std::uint32_t seed) {
    std::mt19937 gen(seed);
    for (std::size_t i = 1; i < a.size(); ++i) {
        // Uniform in [0, i] by rejection of the incomplete top range of the 32-bit draw.
        std::uint64_t range = static_cast<std::uint64_t>(i) + 1;
        std::uint64_t limit = (std::uint64_t(1) << 32) - ((std::uint64_t(1) << 32) % range);
        std::uint64_t x;
        do {
            x = gen();
        } while (x >= limit);
        std::swap(a[i], a[static_cast<std::size_t>(x % range)]);
    }
}

namespace {

bool sphereThrough(const TsGePoint3d& p0, const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3,
                   TsGePoint3d& center, double& radius) {
    TsGeVector3d a = p1 - p0, b = p2 - p0, e = p3 - p0;
    TsGeVector3d bxe = b.crossProduct(e), exa = e.crossProduct(a), axb = a.crossProduct(b);
    double det = a.dotProduct(bxe);
    if (det > -kEnclosingCircleTol && det < kEnclosingCircleTol) return false;
    center = p0 + (bxe * a.lengthSqrd() + exa * b.lengthSqrd() + axb * e.lengthSqrd()) / (2.0 * det);
    radius = p0.distanceTo(center);
    return true;
}

}  // namespace

bool minimalEnclosingCircle(const TsGePoint3dArray& points, TsGeCircArc3d& circle) {
    const std::size_t n = points.size();
    if (n == 0 || n > kEnclosingCirclePointCap) return false;
    TsGePoint3dArray A(points);
    deterministicShuffle(A, kEnclosingCircleSeed);
    const double tol = kEnclosingCircleTol;
    TsGePoint3d c = A[0];
    double r = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!(c.distanceTo(A[i]) - r > tol)) continue;
        c = A[i];
        r = 0.0;
        for (std::size_t j = 0; j < i; ++j) {
            if (!(c.distanceTo(A[j]) - r > tol)) continue;
            c = A[j] + (A[i] - A[j]) * 0.5;
            r = A[j].distanceTo(c);
            for (std::size_t k = 0; k < j; ++k) {
                if (!(c.distanceTo(A[k]) - r > tol)) continue;
                TsGeVector3d a = A[j] - A[k], b = A[i] - A[k];
                double aa = a.lengthSqrd(), bb = b.lengthSqrd(), ab = a.dotProduct(b);
                double d = aa * bb - ab * ab;
                if (!(d > -tol && d < tol)) {
                    double s = (aa - ab) * bb / (2.0 * d);
                    double t = (bb - ab) * aa / (2.0 * d);
                    c = A[k] + a * s + b * t;
                    r = A[k].distanceTo(c);
                }
                for (std::size_t m = 0; m < k; ++m) {
                    if (!(c.distanceTo(A[m]) - r > tol)) continue;
                    TsGePoint3d sc;
                    double sr;
                    if (sphereThrough(A[m], A[k], A[j], A[i], sc, sr) && sr > r) {
                        c = sc;
                        r = sr;
                    }
                }
            }
        }
    }
    circle.setCenter(c);
    circle.setRadius(r);
    return true;
}

TsGeVector3d principalComponents(const TsGePoint3dArray& points) {
    const std::size_t n = points.size();
    if (n == 0) return TsGeVector3d();
    TsGePoint3d mu = meanPoint(points);
    Eigen::MatrixXd m(3, static_cast<Eigen::Index>(n));
    for (std::size_t j = 0; j < n; ++j) {
        auto col = static_cast<Eigen::Index>(j);
        m(0, col) = points[j].x - mu.x;
        m(1, col) = points[j].y - mu.y;
        m(2, col) = points[j].z - mu.z;
    }
    Eigen::MatrixXd cov = (m * m.transpose()) / static_cast<double>(n);
    Eigen::EigenSolver<Eigen::MatrixXd> solver(cov, false);
    auto cmp = [](double a, double b) { return a < b && !(b - a < kFeatureKeyTol); };
    std::multimap<double, int, decltype(cmp)> ordered(cmp);
    for (int i = 0; i < 3; ++i) ordered.emplace(std::fabs(solver.eigenvalues()[i].real()), i);
    double v[3];
    int k = 2;
    for (const auto& e : ordered) v[k--] = e.first;
    return TsGeVector3d(v[0], v[1], v[2]);
}

TsGePoint3d meanPoint(const TsGePoint3dArray& points) {
    if (points.empty()) return TsGePoint3d::kOrigin;
    double sx = 0, sy = 0, sz = 0;
    for (const auto& p : points) {
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    double n = static_cast<double>(points.size());
    return TsGePoint3d(sx / n, sy / n, sz / n);
}

}  // namespace TSDG
