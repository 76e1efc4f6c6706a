#pragma once
// Tolerances of geometric comparisons.

class TsGeTol {
public:
    TsGeTol() = default;
    TsGeTol(double equalPoint, double equalVector) : m_point(equalPoint), m_vector(equalVector) {}
    double equalPoint() const { return m_point; }
    double equalVector() const { return m_vector; }
    void setEqualPoint(double v) { m_point = v; }
    void setEqualVector(double v) { m_vector = v; }

private:
    double m_point = 1e-10;
    double m_vector = 1e-12;
};

namespace TsGeContext {
// The tolerance used when none is given.
extern const TsGeTol gTol;
}
