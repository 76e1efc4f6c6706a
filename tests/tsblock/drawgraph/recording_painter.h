/*
 * The overrides of the painter interface turn a call into a string that starts with a short word
 * and append it to one public vector, so the vector's order is the paint order. Points go through
 * pt, and radii and angles through num, which keeps equal numbers equal as text. Nodes and traits
 * are left out, so two walks that differ only there compare equal.
 */
#pragma once
// A painter that writes down every call as one line of text, numbers to three decimals, so that
// tests can compare what an export walk painted.

#include "tsblock/drawgraph/export_interfaces.h"

#include <cstdio>
#include <string>
#include <vector>

namespace TSDG {

class TsRecordingPainter : public TsDrawGraphPainter {
public:
    std::vector<std::string> calls;

    static std::string num(double v) {
        char buf[64];
        // A true minus zero compares equal to 0.0 and is replaced here, before formatting.
        std::snprintf(buf, sizeof buf, "%.3f", v == 0.0 ? 0.0 : v);  // no "-0.000"
        std::string s(buf);
        // Catches small negatives that only become zero by rounding: -0.0004 passes the test
        // above, prints as "-0.000" and leaves as "0.000".
        if (s == "-0.000") s = "0.000";
        return s;
    }
    static std::string pt(const TsGePoint2d& p) { return num(p.x) + "," + num(p.y); }

    void beginGroup(const TsDrawGraphNode*, const TsDrawGraphExportTraits*) override { calls.push_back("begin"); }
    void endGroup(const TsDrawGraphNode*, const TsDrawGraphExportTraits*) override { calls.push_back("end"); }
    void line(const TsGePoint2d& a, const TsGePoint2d& b, const TsDrawGraphExportTraits*) override {
        calls.push_back("line " + pt(a) + " " + pt(b));
    }
    void polyline(const TsGePoint2dArray& points, const TsDrawGraphExportTraits*) override {
        std::string s = "polyline";
        // An empty array leaves the bare word "polyline", so the call itself still shows.
        for (const auto& p : points) s += " " + pt(p);
        calls.push_back(s);
    }
    void point(const TsGePoint2d& p, const TsDrawGraphExportTraits*) override { calls.push_back("point " + pt(p)); }
    void circle(const TsGePoint2d& c, double r, const TsDrawGraphExportTraits*) override {
        calls.push_back("circle " + pt(c) + " " + num(r));
    }
    void circularArc(const TsGePoint2d& c, double r, double rot, double a0, double a1,
                     const TsDrawGraphExportTraits*) override {
        calls.push_back("arc " + pt(c) + " " + num(r) + " " + num(rot) + " " + num(a0) + " " + num(a1));
    }
    void ellipse(const TsGePoint2d& c, double r0, double r1, double rot, const TsDrawGraphExportTraits*) override {
        calls.push_back("ellipse " + pt(c) + " " + num(r0) + " " + num(r1) + " " + num(rot));
    }
    void ellipticalArc(const TsGePoint2d& c, double r0, double r1, double rot, double a0, double a1,
                       const TsDrawGraphExportTraits*) override {
        calls.push_back("ellarc " + pt(c) + " " + num(r0) + " " + num(r1) + " " + num(rot) + " " + num(a0) + " " +
                        num(a1));
    }
    // Only the degree and the control points are recorded. Curves that differ in the knots, the
    // double array or the flag give the same line.
    void nurbCurve(int degree, const TsGeKnotVector&, const TsGePoint2dArray& ctrl, const TsGeDoubleArray&, bool,
                   const TsDrawGraphExportTraits*) override {
        std::string s = "nurbs " + std::to_string(degree);
        for (const auto& p : ctrl) s += " " + pt(p);
        calls.push_back(s);
    }
    void text(const TsGePoint2dArray&, const TsGeVector2d&, const TsString& text, const TsGiTextStyle*,
              const TsDrawGraphExportTraits*) override {
        calls.push_back("text " + text.toUtf8());
    }
};

}  // namespace TSDG
