/*
 * Turns each primitive into a string, so a test can compare a whole drawing with literal text.
 * Both callbacks store the layer first and then exactly one line, so lines and layers stay in step
 * by index. Nothing empties the two lists: a sink used for a second drawing appends to the first
 * one's output.
 */
#pragma once
// A sink that writes down what the host's world draw produced, one line per primitive with its
// kind and its defining numbers (three decimals), for the graphics-interface tests.

#include "host/gi/worlddraw.h"

#include <cstdio>
#include <string>
#include <vector>

class TsTestGeometrySink : public TsGiGeometrySink {
public:
    std::vector<std::string> lines;
    std::vector<TsDbObjectId> layers;  // the layer trait of each primitive

    static std::string num(double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", v);
        std::string s(buf);
        // Tiny negative values round to a signed zero: -0.0004 prints as "-0.000" and is stored as
        // "0.000", so rounding noise cannot break a string comparison.
        return s == "-0.000" ? "0.000" : s;
    }
    static std::string pt(const TsGePoint3d& p) { return num(p.x) + "," + num(p.y) + "," + num(p.z); }

    void geometry(const TsGeEntity3d& g, const TsGiSubEntityTraits& traits, bool filled) override {
        layers.push_back(traits.layerId());
        std::string fill = filled ? " filled" : "";
        // The first cast that succeeds decides the kind; a failed pointer cast gives null and
        // falls through. Only segments and polylines record the fill.
        if (auto* l = dynamic_cast<const TsGeLineSeg3d*>(&g)) {
            lines.push_back("line " + pt(l->startPoint()) + " " + pt(l->endPoint()) + fill);
        } else if (auto* a = dynamic_cast<const TsGeCircArc3d*>(&g)) {
            // The middle point tells apart arcs with equal ends: a full circle starts and ends at
            // one point, and swapping the sweep moves the middle to the opposite side.
            lines.push_back("arc c=" + pt(a->center()) + " r=" + num(a->radius()) + " from " + pt(a->startPoint()) +
                            " mid " + pt(a->evalPoint((a->startAng() + a->endAng()) / 2)) + " to " +
                            pt(a->endPoint()));
        } else if (auto* e = dynamic_cast<const TsGeEllipArc3d*>(&g)) {
            lines.push_back("ellipse c=" + pt(e->center()) + " a=" + num(e->majorRadius()) + " b=" +
                            num(e->minorRadius()) + " from " + pt(e->startPoint()) + " to " + pt(e->endPoint()));
        } else if (auto* p = dynamic_cast<const TsGePolyline3d*>(&g)) {
            std::string s = "polyline";
            for (const auto& v : p->points()) s += " " + pt(v);
            lines.push_back(s + fill);
        } else if (auto* q = dynamic_cast<const TsGePosition3d*>(&g)) {
            lines.push_back("point " + pt(q->point()));
        } else if (auto* n = dynamic_cast<const TsGeNurbCurve3d*>(&g)) {
            lines.push_back("nurbs " + pt(n->startPoint()) + " " + pt(n->endPoint()));
        } else {
            // An unknown kind still adds a line, which keeps the indices matched with layers.
            lines.push_back("other");
        }
    }
    void text(const TsGePoint3dArray& box, const TsString& text, const TsGiTextStyle&,
              const TsGiSubEntityTraits& traits) override {
        layers.push_back(traits.layerId());
        std::string s = "text '" + text.toUtf8() + "'";
        // Writes the box corners in the order received; the style is ignored.
        for (const auto& v : box) s += " " + pt(v);
        lines.push_back(s);
    }
};
