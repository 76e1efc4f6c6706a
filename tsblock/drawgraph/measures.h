#pragma once
// Measures of point sets that every geometry kind shares: the smallest enclosing circle and the
// principal-axis feature.

#include "host/ge/curve3d.h"

#include <cstddef>
#include <cstdint>

namespace TSDG {

constexpr int kSamplesPerCurve = 17;
constexpr std::size_t kEnclosingCirclePointCap = 300000;
constexpr double kEnclosingCircleTol = 1e-6;
constexpr std::uint32_t kEnclosingCircleSeed = 5489;
constexpr double kFeatureKeyTol = 1e-15;
constexpr double kLengthIntervalTol = 1e-12;

// The same shuffle on every machine: MT19937 (fully specified by the standard) with a fixed
// rejection mapping to indices, rather than a standard library's own distribution.
void deterministicShuffle(TsGePoint3dArray& points, std::uint32_t seed);

// Randomised incremental smallest enclosing circle (spheres widen it for points in space). Leaves
// the circle untouched and answers false for no points or more than the cap.
bool minimalEnclosingCircle(const TsGePoint3dArray& points, TsGeCircArc3d& circle);

// Eigenvalues of the population covariance, largest first; zero for no points.
TsGeVector3d principalComponents(const TsGePoint3dArray& points);

// Mean of the points; the origin for none.
TsGePoint3d meanPoint(const TsGePoint3dArray& points);

}  // namespace TSDG
