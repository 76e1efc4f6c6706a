/*
 * Puts a recording layer between an entity and the graphics target it draws to, so that one
 * drawing pass can fill the draw graph and still reach that target. The entity asks a draw
 * recorder for geometry and traits and gets objects tied to one recording context: a recorded
 * primitive goes to that context's factory first, then to the wrapped geometry, whose answer is
 * returned. The shared state is that context, held by plain pointer, and through it the factory's
 * transforms and its suspended flag, which the traits recorder sets. Transform pushes and pops
 * must pair up, and a pair must not straddle a change of that flag. With no target behind them,
 * the wrappers give neutral answers and primitives still go to the factory.
 */
#pragma once
// The graphics interfaces an entity draws through while it is recorded, in three layers: stand-
// alone defaults that draw nothing, keep their traits in a store and answer fixed values;
// wrappers that hand every operation to a wrapped object of the same interface (with neutral
// answers when there is none); and recorders, derived from the wrappers, that feed primitives to
// the factory and hand them on.

#include "tsblock/drawgraph/graph_context.h"

namespace TSDG {

// ================= draw contexts =================

template <class W>
class TsGiCommonDrawWrapperImp : public W {
public:
    // An empty pointer is accepted: every query below tests m_wrapped before using it, so a
    // derived class that adds a query has to make the same test.
    explicit TsGiCommonDrawWrapperImp(std::shared_ptr<W> wrapped) : m_wrapped(std::move(wrapped)) {}
    TsGiRegenType regenType() const override { return m_wrapped ? m_wrapped->regenType() : TsGiRegenType(4); }
    bool regenAbort() const override { return m_wrapped && m_wrapped->regenAbort(); }
    TsGiSubEntityTraits* subEntityTraits() const override { return m_wrapped ? m_wrapped->subEntityTraits() : nullptr; }
    TsGiGeometry* rawGeometry() const override { return m_wrapped ? m_wrapped->rawGeometry() : nullptr; }
    bool isDragging() const override { return m_wrapped && m_wrapped->isDragging(); }
    // Without a wrapped context the answer is 0.0, not the 0.1 of the stand-alone default, so code
    // that derives a step or a segment count from it must cope with zero.
    double deviation(TsGiDeviationType t, const TsGePoint3d& p) const override {
        return m_wrapped ? m_wrapped->deviation(t, p) : 0.0;
    }
    std::uint32_t numberOfIsolines() const override { return m_wrapped ? m_wrapped->numberOfIsolines() : 0; }
    TsGiContext* context() const override { return m_wrapped ? m_wrapped->context() : nullptr; }
    bool secondaryCall() const override { return m_wrapped && m_wrapped->secondaryCall(); }

protected:
    // Set once in the constructor and shared, so the wrapped context lives at least as long as
    // this wrapper. Pointers handed out by the queries above belong to the wrapped object, not to
    // the caller.
    std::shared_ptr<W> m_wrapped;
};

// Adds the typed geometry query to the common ones. rawGeometry and geometry are forwarded
// separately, so a class that substitutes its own geometry has to override both.
class TsGiWorldDrawWrapperImp : public TsGiCommonDrawWrapperImp<TsGiWorldDraw> {
public:
    using TsGiCommonDrawWrapperImp::TsGiCommonDrawWrapperImp;
    TsGiWorldGeometry* geometry() const override { return m_wrapped ? m_wrapped->geometry() : nullptr; }
};

// Forwards the viewport queries as well. With nothing wrapped the viewport counts as not visible,
// whereas the stand-alone viewport context answers that it is visible; an entity that tests
// visibility before drawing behaves differently over the two.
class TsGiViewportDrawWrapperImp : public TsGiCommonDrawWrapperImp<TsGiViewportDraw> {
public:
    using TsGiCommonDrawWrapperImp::TsGiCommonDrawWrapperImp;
    TsGiViewport* viewport() const override { return m_wrapped ? m_wrapped->viewport() : nullptr; }
    TsGiViewportGeometry* geometry() const override { return m_wrapped ? m_wrapped->geometry() : nullptr; }
    TsGiClipBoundary* clipBoundary() const override { return m_wrapped ? m_wrapped->clipBoundary() : nullptr; }
    bool isViewportVisible() const override { return m_wrapped && m_wrapped->isViewportVisible(); }
    TsDbObjectId viewportObjectId() const override { return m_wrapped ? m_wrapped->viewportObjectId() : TsDbObjectId(); }
};

// Every draw context of a recording hands out the recording context's traits recorder.
template <class Wrapper>
class TsGiCommonDrawRecorderImp : public Wrapper {
public:
    // W is deduced from the argument, so the same template serves world and viewport contexts; a
    // pointer the wrapper cannot take fails to compile. A bare nullptr gives nothing to deduce
    // from: to wrap nothing, pass an empty shared_ptr of the right interface.
    template <class W>
    TsGiCommonDrawRecorderImp(TsDrawGraphContext* context, std::shared_ptr<W> wrapped)
        : Wrapper(std::move(wrapped)), m_recording(context) {}
    // Replaces the forwarding query, so the wrapped context is not asked for its traits. If an
    // entity got the wrapped traits instead, its setSelectionGeom call would not pass through the
    // recorder that suspends the factory. The context pointer is used without a test and must not
    // be null.
    TsGiSubEntityTraits* subEntityTraits() const override { return m_recording->traits(); }

protected:
    // Borrowed: the recorder does not keep the recording context alive, so the context has to
    // outlive every recorder made for it.
    TsDrawGraphContext* m_recording;
};

// Common part of the contexts that stand alone. Traits and geometry are null here, so an entity
// cannot draw through such a context directly; it serves as the object behind a recorder, which
// supplies both.
template <class W>
class TsGiCommonDrawDefaultImp : public W {
public:
    explicit TsGiCommonDrawDefaultImp(std::shared_ptr<TsGiContextDefault> context) : m_context(std::move(context)) {}
    TsGiRegenType regenType() const override { return kTsGiStandardDisplay; }
    bool regenAbort() const override { return false; }
    TsGiSubEntityTraits* subEntityTraits() const override { return nullptr; }
    TsGiGeometry* rawGeometry() const override { return nullptr; }
    bool isDragging() const override { return false; }
    // One fixed tolerance, whatever the deviation type and the point, so curves are approximated
    // equally finely everywhere in the model.
    double deviation(TsGiDeviationType, const TsGePoint3d&) const override { return 0.1; }
    // Defined outside the class. As this is a member of a template, its definition has to be
    // visible, or explicitly instantiated, for both the world and the viewport interface.
    std::uint32_t numberOfIsolines() const override;
    TsGiContext* context() const override { return m_context.get(); }
    bool secondaryCall() const override { return false; }

protected:
    // Shared ownership keeps the context alive as long as this object; context() hands out a plain
    // pointer that is good only for that time, and null when the constructor was given none.
    std::shared_ptr<TsGiContextDefault> m_context;
};

class TsGiWorldDrawDefaultImp : public TsGiCommonDrawDefaultImp<TsGiWorldDraw> {
public:
    using TsGiCommonDrawDefaultImp::TsGiCommonDrawDefaultImp;
    TsGiWorldGeometry* geometry() const override { return nullptr; }
};

// The viewport is reached through a shared holder and not stored here, which lets the holder's
// other owners set or change it after this context has been built.
class TsGiViewportDrawDefaultImp : public TsGiCommonDrawDefaultImp<TsGiViewportDraw> {
public:
    TsGiViewportDrawDefaultImp(std::shared_ptr<TsGiContextDefault> context, std::shared_ptr<TsGiViewportHolder> holder)
        : TsGiCommonDrawDefaultImp(std::move(context)), m_holder(std::move(holder)) {}
    // Reads the holder on each call, so a changed viewport shows at once. A missing holder and a
    // holder with a null viewport both give null, and callers have to test for it.
    TsGiViewport* viewport() const override { return m_holder ? m_holder->viewport : nullptr; }
    TsGiViewportGeometry* geometry() const override { return nullptr; }
    TsGiClipBoundary* clipBoundary() const override { return nullptr; }
    bool isViewportVisible() const override { return true; }
    TsDbObjectId viewportObjectId() const override { return TsDbObjectId(); }

private:
    std::shared_ptr<TsGiViewportHolder> m_holder;
};

// ================= geometry =================

// The wrapped geometry is borrowed from the wrapped draw context (its holder never deletes it).
template <class G>
class TsGiGeometryWrapperImp : public G {
public:
    // Takes a shared_ptr although the geometry is only borrowed, so holding it does not extend the
    // geometry's life: the draw context that owns the geometry must stay alive as long as this
    // wrapper is used.
    explicit TsGiGeometryWrapperImp(std::shared_ptr<G> wrapped) : m_wrapped(std::move(wrapped)) {}
    G* wrapped() const { return m_wrapped.get(); }

    bool setExtents(const TsGePoint3d* e) const override { return m_wrapped && m_wrapped->setExtents(e); }
    void startAttributesSegment() override {
        if (m_wrapped) m_wrapped->startAttributesSegment();
    }
    // With nothing wrapped, transform calls answer true while the drawing calls below answer
    // false. An entity that checks its push therefore carries on and makes the matching pop, which
    // keeps the recorder's pushes and pops paired even when there is no target.
    bool pushModelTransform(const TsGeMatrix3d& m) override { return !m_wrapped || m_wrapped->pushModelTransform(m); }
    bool pushModelTransform(const TsGeVector3d& v) override { return !m_wrapped || m_wrapped->pushModelTransform(v); }
    bool popModelTransform() override { return !m_wrapped || m_wrapped->popModelTransform(); }
    TsGeMatrix3d getModelToWorldTransform() const override { return m_wrapped ? m_wrapped->getModelToWorldTransform() : TsGeMatrix3d(); }
    TsGeMatrix3d getWorldToModelTransform() const override { return m_wrapped ? m_wrapped->getWorldToModelTransform() : TsGeMatrix3d(); }
    TsGeMatrix3d getModelToEyeTransform() const override { return m_wrapped ? m_wrapped->getModelToEyeTransform() : TsGeMatrix3d(); }
    TsGeMatrix3d getEyeToModelTransform() const override { return m_wrapped ? m_wrapped->getEyeToModelTransform() : TsGeMatrix3d(); }
    TsGeMatrix3d getWorldToEyeTransform() const override { return m_wrapped ? m_wrapped->getWorldToEyeTransform() : TsGeMatrix3d(); }
    bool circle(const TsGePoint3d& a, const TsGePoint3d& b, const TsGePoint3d& c) const override {
        return m_wrapped && m_wrapped->circle(a, b, c);
    }
    bool circle(const TsGePoint3d& c, double r, const TsGeVector3d& n) const override {
        return m_wrapped && m_wrapped->circle(c, r, n);
    }
    bool circularArc(const TsGePoint3d& s, const TsGePoint3d& p, const TsGePoint3d& e, TsGiArcType t) const override {
        return m_wrapped && m_wrapped->circularArc(s, p, e, t);
    }
    bool circularArc(const TsGePoint3d& c, double r, const TsGeVector3d& n, const TsGeVector3d& sv, double sweep,
                     TsGiArcType t) const override {
        return m_wrapped && m_wrapped->circularArc(c, r, n, sv, sweep, t);
    }
    // The recorder does not override this call, so a polygon is handed to the wrapped geometry
    // without going to the factory. The same holds for the other polygon overload, mesh, shell,
    // xline, ray, polyPolygon, polyPolyline, worldLine, solid, the extents call and the clip
    // boundaries. To record one of them, override it in TsGiGeometryRecorderImp in the manner of
    // circle.
    bool polygon(int n, const TsGePoint3d* v) const override { return m_wrapped && m_wrapped->polygon(n, v); }
    bool polyline(int n, const TsGePoint3d* v, const TsGeVector3d* normal, std::int64_t marker) const override {
        return m_wrapped && m_wrapped->polyline(n, v, normal, marker);
    }
    bool mesh(int rows, int columns, const TsGePoint3d* v) const override {
        return m_wrapped && m_wrapped->mesh(rows, columns, v);
    }
    bool shell(int nv, const TsGePoint3d* v, int nf, const int* f) const override {
        return m_wrapped && m_wrapped->shell(nv, v, nf, f);
    }
    bool xline(const TsGePoint3d& a, const TsGePoint3d& b) const override { return m_wrapped && m_wrapped->xline(a, b); }
    bool ray(const TsGePoint3d& a, const TsGePoint3d& b) const override { return m_wrapped && m_wrapped->ray(a, b); }
    bool polygon(int n, const TsGePoint3d* v, const TsGeVector3d& normal) const override {
        return m_wrapped && m_wrapped->polygon(n, v, normal);
    }
    bool text(const TsGePoint3d& p, const TsGeVector3d& n, const TsGeVector3d& d, const TsString& s, int length,
              bool raw, const TsGiTextStyle& style) const override {
        return m_wrapped && m_wrapped->text(p, n, d, s, length, raw, style);
    }
    bool text(const TsGePoint3d& p, const TsGeVector3d& n, const TsGeVector3d& d, double first, double second,
              double oblique, const TsString& s) const override {
        return m_wrapped && m_wrapped->text(p, n, d, first, second, oblique, s);
    }
    bool polyPolygon(int n, const int* counts, const TsGePoint3d* v) const override {
        return m_wrapped && m_wrapped->polyPolygon(n, counts, v);
    }
    bool polyPolyline(int n, const int* counts, const TsGePoint3d* v) const override {
        return m_wrapped && m_wrapped->polyPolyline(n, counts, v);
    }
    bool pline(const TsDbPolyline& pl, unsigned from, unsigned num) const override {
        return m_wrapped && m_wrapped->pline(pl, from, num);
    }
    bool draw(const TsGiDrawable* d) const override { return m_wrapped && m_wrapped->draw(d); }
    // A clip push answers false with nothing wrapped, while popClipBoundary answers true. That
    // differs from the model transforms, where push and pop both answer true, so do not treat the
    // two pairs alike.
    bool pushClipBoundary(TsGiClipBoundary* b) override { return m_wrapped && m_wrapped->pushClipBoundary(b); }
    bool rowOfDots(int count, const TsGePoint3d& start, const TsGeVector3d& step) const override {
        return m_wrapped && m_wrapped->rowOfDots(count, start, step);
    }
    bool ellipticalArc(const TsGePoint3d& c, const TsGeVector3d& n, double major, double minor, double s, double e,
                       double tilt, TsGiArcType t) const override {
        return m_wrapped && m_wrapped->ellipticalArc(c, n, major, minor, s, e, tilt, t);
    }
    bool popClipBoundary() override { return !m_wrapped || m_wrapped->popClipBoundary(); }
    bool worldLine(const TsGePoint3d pts[2]) const override { return m_wrapped && m_wrapped->worldLine(pts); }
    bool line(const TsGePoint3d& a, const TsGePoint3d& b) const override { return m_wrapped && m_wrapped->line(a, b); }
    bool polypoint(int n, const TsGePoint3d* p, const TsGeVector3d* normals, const std::int64_t* markers) const override {
        return m_wrapped && m_wrapped->polypoint(n, p, normals, markers);
    }
    bool solid(const TsGePoint3d corners[4]) const override { return m_wrapped && m_wrapped->solid(corners); }
    bool edge(const std::vector<const TsGeCurve2d*>& curves) const override { return m_wrapped && m_wrapped->edge(curves); }
    // Fixed, not forwarded: the answer is no even when the wrapped geometry would say yes. Callers
    // that ask first are thus kept to the operations this interface forwards.
    bool supportsDeviceDraw() const override { return false; }

protected:
    std::shared_ptr<G> m_wrapped;
};

// Adds the two calls that only the world interface has. The world recorder leaves both as they
// are, so a hint or a marker point goes to the wrapped geometry and not to the factory.
class TsGiWorldGeometryWrapperImp : public TsGiGeometryWrapperImp<TsGiWorldGeometry> {
public:
    using TsGiGeometryWrapperImp::TsGiGeometryWrapperImp;
    bool setExtentsHint(const TsGeExtents3d& e) const override { return m_wrapped && m_wrapped->setExtentsHint(e); }
    bool markerPoint(const TsGePoint3d& p) const override { return m_wrapped && m_wrapped->markerPoint(p); }
};

// Adds the calls that only the viewport interface has. The viewport recorder overrides none of
// them, so what is drawn through the Eye and Dc variants does not enter the graph from here.
class TsGiViewportGeometryWrapperImp : public TsGiGeometryWrapperImp<TsGiViewportGeometry> {
public:
    using TsGiGeometryWrapperImp::TsGiGeometryWrapperImp;
    bool polylineEye(int n, const TsGePoint3d* v) const override { return m_wrapped && m_wrapped->polylineEye(n, v); }
    bool polygonEye(int n, const TsGePoint3d* v) const override { return m_wrapped && m_wrapped->polygonEye(n, v); }
    bool polylineDc(int n, const TsGePoint3d* v) const override { return m_wrapped && m_wrapped->polylineDc(n, v); }
    bool polygonDc(int n, const TsGePoint3d* v) const override { return m_wrapped && m_wrapped->polygonDc(n, v); }
    bool lineEye(const TsGePoint3d& a, const TsGePoint3d& b) const override { return m_wrapped && m_wrapped->lineEye(a, b); }
    bool lineDc(const TsGePoint3d& a, const TsGePoint3d& b) const override { return m_wrapped && m_wrapped->lineDc(a, b); }
    bool pointEye(const TsGePoint3d& p) const override { return m_wrapped && m_wrapped->pointEye(p); }
    bool supportsOwnerDraw() const override { return false; }
};

// Records the primitives an entity draws, then hands them on. Transforms are the factory's: the
// geometry's own model-to-world query stays the wrapped one's.
template <class GeometryWrapper>
class TsGiGeometryRecorderImp : public GeometryWrapper {
public:
    // Deducing G lets one recorder template sit on both the world and the viewport wrapper. The
    // context is stored as given and used by each recorded call, so it must not be null.
    template <class G>
    TsGiGeometryRecorderImp(TsDrawGraphContext* context, std::shared_ptr<G> wrapped)
        : GeometryWrapper(std::move(wrapped)), m_recording(context) {}

    // The factory's push is skipped while recording is suspended, but the wrapped geometry gets it
    // regardless. popModelTransform makes the same test, so a push and its pop must see the same
    // flag: push while recording, suspend, then pop, and the wrapped side is back at depth 0 while
    // the factory has had one push and no pop, which would shift what is recorded afterwards.
    bool pushModelTransform(const TsGeMatrix3d& m) override {
        if (!factory().isSuspended()) factory().pushTransform(m);
        // The qualified name matters twice over: it calls the wrapper's version without virtual
        // dispatch, where a plain call would come back to this method without end, and it names a
        // member of a base that depends on the template parameter.
        return GeometryWrapper::pushModelTransform(m);
    }
    bool pushModelTransform(const TsGeVector3d& v) override {
        // The factory is given matrices only, so the offset is turned into a translation for it;
        // the wrapped geometry still receives the vector through its own overload.
        if (!factory().isSuspended()) factory().pushTransform(TsGeMatrix3d::translation(v));
        return GeometryWrapper::pushModelTransform(v);
    }
    bool popModelTransform() override {
        // Must mirror the test in the two pushes. A pop reaching the factory without its push
        // would take away a transform that belongs to an enclosing level.
        if (!factory().isSuspended()) factory().popTransform();
        return GeometryWrapper::popModelTransform();
    }
    // Pattern of the primitives: record first, then return the wrapped geometry's answer. The
    // answer says nothing about the recording, since with no wrapped geometry the circle goes to
    // the factory and the call still returns false. Unlike the transforms and polyline, there is
    // no test of the suspended flag here; that is left to the factory.
    bool circle(const TsGePoint3d& a, const TsGePoint3d& b, const TsGePoint3d& c) const override {
        factory().circle(a, b, c);
        return GeometryWrapper::circle(a, b, c);
    }
    bool circle(const TsGePoint3d& c, double r, const TsGeVector3d& n) const override {
        factory().circle(c, r, n);
        return GeometryWrapper::circle(c, r, n);
    }
    bool circularArc(const TsGePoint3d& s, const TsGePoint3d& p, const TsGePoint3d& e, TsGiArcType t) const override {
        // The arc type is not passed to the factory, so the graph cannot tell arcs that differ
        // only in it; the wrapped geometry still gets it. The other circularArc overload and
        // ellipticalArc treat it the same way.
        factory().circularArc(s, p, e);
        return GeometryWrapper::circularArc(s, p, e, t);
    }
    bool circularArc(const TsGePoint3d& c, double r, const TsGeVector3d& n, const TsGeVector3d& sv, double sweep,
                     TsGiArcType t) const override {
        factory().circularArc(c, r, n, sv, sweep);
        return GeometryWrapper::circularArc(c, r, n, sv, sweep, t);
    }
    bool polyline(int n, const TsGePoint3d* v, const TsGeVector3d* normal, std::int64_t marker) const override {
        // Tests the flag itself, as the transforms do. The marker goes to the wrapped geometry
        // only: two polylines with equal points and normal but different markers are the same call
        // for the factory.
        if (!factory().isSuspended()) factory().polyline(n, v, normal);
        return GeometryWrapper::polyline(n, v, normal, marker);
    }
    bool text(const TsGePoint3d& p, const TsGeVector3d& n, const TsGeVector3d& d, const TsString& s, int length,
              bool raw, const TsGiTextStyle& style) const override {
        factory().text(p, n, d, s, length, raw, style);
        return GeometryWrapper::text(p, n, d, s, length, raw, style);
    }
    bool text(const TsGePoint3d& p, const TsGeVector3d& n, const TsGeVector3d& d, double first, double second,
              double oblique, const TsString& s) const override {
        // This overload carries no style, only two sizes and an oblique value, and the factory has
        // a matching overload, so the two forms of text stay distinct up to there.
        factory().text(p, n, d, first, second, oblique, s);
        return GeometryWrapper::text(p, n, d, first, second, oblique, s);
    }
    bool pline(const TsDbPolyline& pl, unsigned from, unsigned num) const override {
        // The polyline is recorded through a helper that feeds the factory, with the same from and
        // num as the wrapped call, so both sides cover the same part of it. The wrapped geometry
        // receives the polyline as one object.
        recordPlineSegments(factory(), pl, from, num);
        return GeometryWrapper::pline(pl, from, num);
    }
    // Not handed on: the nested drawable is recorded as a child of the current node.
    bool draw(const TsGiDrawable* d) const override { return drawAndRecordNested(m_recording, d) != nullptr; }
    bool rowOfDots(int count, const TsGePoint3d& start, const TsGeVector3d& step) const override {
        factory().rowOfDots(count, start, step);
        return GeometryWrapper::rowOfDots(count, start, step);
    }
    bool ellipticalArc(const TsGePoint3d& c, const TsGeVector3d& n, double major, double minor, double s, double e,
                       double tilt, TsGiArcType t) const override {
        factory().ellipticalArc(c, n, major, minor, s, e, tilt);
        return GeometryWrapper::ellipticalArc(c, n, major, minor, s, e, tilt, t);
    }
    bool line(const TsGePoint3d& a, const TsGePoint3d& b) const override {
        factory().line(a, b);
        return GeometryWrapper::line(a, b);
    }
    bool polypoint(int n, const TsGePoint3d* p, const TsGeVector3d* normals, const std::int64_t* markers) const override {
        // Normals are recorded, markers are not: as with polyline, the marker array reaches only
        // the wrapped geometry.
        factory().polypoint(n, p, normals);
        return GeometryWrapper::polypoint(n, p, normals, markers);
    }
    bool edge(const std::vector<const TsGeCurve2d*>& curves) const override {
        // The factory and the wrapped geometry get the same list of borrowed pointers, one after
        // the other. The caller's curves must therefore stay valid and unchanged until the call
        // returns; a recorded TsDrawEdge works on its own copies afterwards.
        factory().edge(curves);
        return GeometryWrapper::edge(curves);
    }

protected:
    // Looked up through the context on each call and not cached, so the recorder follows whatever
    // factory the context answers with. The method is const because the primitives are, yet it can
    // return a factory that changes: constness stops at the pointer.
    TsDrawGraphFactory& factory() const { return m_recording->factory(); }
    TsDrawGraphContext* m_recording;
};

// Fixes the wrapper to the world interface and inherits the constructor; the recording behaviour
// is entirely in the base template. A primitive that only world geometry has would be recorded
// here.
class TsGiWorldGeometryRecorderImp : public TsGiGeometryRecorderImp<TsGiWorldGeometryWrapperImp> {
public:
    using TsGiGeometryRecorderImp::TsGiGeometryRecorderImp;
};

class TsGiViewportGeometryRecorderImp : public TsGiGeometryRecorderImp<TsGiViewportGeometryWrapperImp> {
public:
    using TsGiGeometryRecorderImp::TsGiGeometryRecorderImp;
};

// The draw recorders hand out their own geometry recorder.
class TsGiWorldDrawRecorderImp : public TsGiCommonDrawRecorderImp<TsGiWorldDrawWrapperImp> {
public:
    // The geometry member has no default constructor, so this constructor must build it from the
    // context and a geometry pointer. Bases are initialised before members: if the parameter has
    // been moved into the base, the wrapped context has to be read from m_wrapped at that point.
    TsGiWorldDrawRecorderImp(TsDrawGraphContext* context, std::shared_ptr<TsGiWorldDraw> wrapped);
    // Both queries return the same recorder. Were this one left to the wrapper, an entity using
    // rawGeometry would draw straight on the wrapped geometry and leave no trace in the graph. The
    // pointer is to a member and is dead once the draw recorder is destroyed.
    TsGiGeometry* rawGeometry() const override { return &m_geometry; }
    TsGiWorldGeometry* geometry() const override { return &m_geometry; }

private:
    // Mutable because the const queries above hand out a non-const pointer to it, as the interface
    // demands. Held by value, so it shares the lifetime of the draw recorder.
    mutable TsGiWorldGeometryRecorderImp m_geometry;
};

// Same arrangement as the world recorder, for viewport drawing. Only geometry and traits are
// replaced; viewport, clip boundary, visibility and object id still come from the wrapped context.
class TsGiViewportDrawRecorderImp : public TsGiCommonDrawRecorderImp<TsGiViewportDrawWrapperImp> {
public:
    TsGiViewportDrawRecorderImp(TsDrawGraphContext* context, std::shared_ptr<TsGiViewportDraw> wrapped);
    TsGiGeometry* rawGeometry() const override { return &m_geometry; }
    TsGiViewportGeometry* geometry() const override { return &m_geometry; }

private:
    mutable TsGiViewportGeometryRecorderImp m_geometry;
};

// ================= traits =================

template <class T = TsGiDrawableTraits>
class TsGiSubEntityTraitsWrapperImp : public T {
public:
    // May be empty. Setters then drop their value silently and getters give fixed answers, so a
    // value set through an empty wrapper cannot be read back: after setColor(3), color() still
    // gives 0.
    explicit TsGiSubEntityTraitsWrapperImp(std::shared_ptr<T> wrapped) : m_wrapped(std::move(wrapped)) {}
    void setColor(std::uint16_t c) override { if (m_wrapped) m_wrapped->setColor(c); }
    void setTrueColor(const TsCmEntityColor& c) override { if (m_wrapped) m_wrapped->setTrueColor(c); }
    void setLayer(TsDbObjectId id) override { if (m_wrapped) m_wrapped->setLayer(id); }
    void setLineType(TsDbObjectId id) override { if (m_wrapped) m_wrapped->setLineType(id); }
    void setSelectionMarker(std::int64_t m) override { if (m_wrapped) m_wrapped->setSelectionMarker(m); }
    void setFillType(TsGiFillType t) override { if (m_wrapped) m_wrapped->setFillType(t); }
    void setPlotLineWeight(TsDb::LineWeight w) override { if (m_wrapped) m_wrapped->setPlotLineWeight(w); }
    void setLineWeight(TsDb::LineWeight w) override { if (m_wrapped) m_wrapped->setLineWeight(w); }
    void setLineTypeScale(double s) override { if (m_wrapped) m_wrapped->setLineTypeScale(s); }
    void setThickness(double t) override { if (m_wrapped) m_wrapped->setThickness(t); }
    void setVisualStyle(TsDbObjectId id) override { if (m_wrapped) m_wrapped->setVisualStyle(id); }
    void setPlotStyleName(TsDb::PlotStyleNameType t, TsDbObjectId id) override {
        if (m_wrapped) m_wrapped->setPlotStyleName(t, id);
    }
    void setMaterial(TsDbObjectId id) override { if (m_wrapped) m_wrapped->setMaterial(id); }
    void setMapper(const TsGiMapper* m) override { if (m_wrapped) m_wrapped->setMapper(m); }
    void setSectionable(bool on) override { if (m_wrapped) m_wrapped->setSectionable(on); }
    void setDrawFlags(std::uint32_t f) override { if (m_wrapped) m_wrapped->setDrawFlags(f); }
    void setShadowFlags(TsGiSubEntityTraits::ShadowFlags f) override { if (m_wrapped) m_wrapped->setShadowFlags(f); }
    void setSelectionGeom(bool on) override { if (m_wrapped) m_wrapped->setSelectionGeom(on); }
    void setTransparency(const TsCmTransparency& t) override { if (m_wrapped) m_wrapped->setTransparency(t); }
    void setFill(const TsGiFill* f) override { if (m_wrapped) m_wrapped->setFill(f); }
    std::uint16_t color() const override { return m_wrapped ? m_wrapped->color() : 0; }
    TsCmEntityColor trueColor() const override { return m_wrapped ? m_wrapped->trueColor() : TsCmEntityColor(); }
    TsDbObjectId layerId() const override { return m_wrapped ? m_wrapped->layerId() : TsDbObjectId(); }
    TsDbObjectId lineTypeId() const override { return m_wrapped ? m_wrapped->lineTypeId() : TsDbObjectId(); }
    TsGiFillType fillType() const override { return m_wrapped ? m_wrapped->fillType() : TsGiFillType(2); }
    TsDb::LineWeight lineWeight() const override { return m_wrapped ? m_wrapped->lineWeight() : TsDb::LineWeight(0); }
    // The neutral answers differ from those of the stand-alone store: the scale is 0.0 here and
    // 1.0 there, and the shadow flags are 3 here and 0 there. Code that multiplies by the scale
    // gets zero when nothing is wrapped.
    double lineTypeScale() const override { return m_wrapped ? m_wrapped->lineTypeScale() : 0.0; }
    double thickness() const override { return m_wrapped ? m_wrapped->thickness() : 0.0; }
    TsDbObjectId visualStyle() const override { return m_wrapped ? m_wrapped->visualStyle() : TsDbObjectId(); }
    // The id is an output that is written only by the wrapped object. With none, it keeps the
    // caller's value, so initialise it before the call.
    TsDb::PlotStyleNameType plotStyleName(TsDbObjectId& id) const override {
        return m_wrapped ? m_wrapped->plotStyleName(id) : TsDb::PlotStyleNameType(0);
    }
    TsDbObjectId materialId() const override { return m_wrapped ? m_wrapped->materialId() : TsDbObjectId(); }
    const TsGiMapper* mapper() const override { return m_wrapped ? m_wrapped->mapper() : nullptr; }
    bool sectionable() const override { return m_wrapped && m_wrapped->sectionable(); }
    std::uint32_t drawFlags() const override { return m_wrapped ? m_wrapped->drawFlags() : 0; }
    TsGiSubEntityTraits::ShadowFlags shadowFlags() const override {
        return m_wrapped ? m_wrapped->shadowFlags() : TsGiSubEntityTraits::ShadowFlags(3);
    }
    bool selectionGeom() const override { return m_wrapped && m_wrapped->selectionGeom(); }
    TsCmTransparency transparency() const override { return m_wrapped ? m_wrapped->transparency() : TsCmTransparency(); }
    const TsGiFill* fill() const override { return m_wrapped ? m_wrapped->fill() : nullptr; }
    void pushMarkerOverride(bool on, std::int64_t m) override { if (m_wrapped) m_wrapped->pushMarkerOverride(on, m); }
    void popMarkerOverride() override { if (m_wrapped) m_wrapped->popMarkerOverride(); }
    void clearMarkerOverride() override { if (m_wrapped) m_wrapped->clearMarkerOverride(); }

protected:
    std::shared_ptr<T> m_wrapped;
};

class TsGiDrawableTraitsWrapperImp : public TsGiSubEntityTraitsWrapperImp<TsGiDrawableTraits> {
public:
    using TsGiSubEntityTraitsWrapperImp::TsGiSubEntityTraitsWrapperImp;
    // Forwards the whole set-up as one call. TsGiDrawableTraitsRecorderImp replaces it, so over a
    // recording the entity's values are set one by one.
    void setupForEntity(const TsDbEntity* e) override { if (m_wrapped) m_wrapped->setupForEntity(e); }
    void setBlockInsertId(TsDbObjectId id) override { if (m_wrapped) m_wrapped->setBlockInsertId(id); }
    void setLinePattern(TsGiLineType p) override { if (m_wrapped) m_wrapped->setLinePattern(p); }
    TsGiLineType linePattern() const override { return m_wrapped ? m_wrapped->linePattern() : TsGiLineType(0); }
    void setSelectionFlags(SelectionFlags f) override { if (m_wrapped) m_wrapped->setSelectionFlags(f); }
    SelectionFlags selectionFlags() const override { return m_wrapped ? m_wrapped->selectionFlags() : SelectionFlags(0); }
    std::uint32_t lineTypeGenerationFlags() const override { return m_wrapped ? m_wrapped->lineTypeGenerationFlags() : 0; }
    TsGiVariant property(const TsString& n) const override { return m_wrapped ? m_wrapped->property(n) : TsGiVariant(); }
    TsGiContext* context() const override { return m_wrapped ? m_wrapped->context() : nullptr; }
    void setOverrideFlags(std::uint8_t f) override { if (m_wrapped) m_wrapped->setOverrideFlags(f); }
};

// Switches recording off while the entity draws selection-only geometry.
template <class Wrapper = TsGiDrawableTraitsWrapperImp>
class TsGiSubEntityTraitsRecorderImp : public Wrapper {
public:
    // Takes the full drawable interface whatever Wrapper is, so another Wrapper must be
    // constructible from such a pointer.
    TsGiSubEntityTraitsRecorderImp(TsDrawGraphContext* context, std::shared_ptr<TsGiDrawableTraits> wrapped)
        : Wrapper(std::move(wrapped)), m_recording(context) {}
    void setSelectionGeom(bool on) override {
        // Comes before forwarding, so the factory is already suspended when the wrapped traits
        // hear of the change. While the flag is on, the geometry recorder keeps transforms and
        // polylines from the factory but still hands them to the wrapped geometry. An entity that
        // switches it on must switch it off again, or what it draws later is treated as
        // selection-only too.
        m_recording->factory().setSuspended(on);
        Wrapper::setSelectionGeom(on);
    }

protected:
    // Borrowed like the context pointer of the other recorders: not owned, not tested for null,
    // and used by every setSelectionGeom call.
    TsDrawGraphContext* m_recording;
};

class TsGiDrawableTraitsRecorderImp : public TsGiSubEntityTraitsRecorderImp<> {
public:
    using TsGiSubEntityTraitsRecorderImp::TsGiSubEntityTraitsRecorderImp;
    // Sets the entity's six properties through the recording's traits.
    void setupForEntity(const TsDbEntity* entity) override;
};

// The stand-alone trait store: each value under its code, of the type its setter takes.
template <class T = TsGiDrawableTraits>
class TsGiSubEntityTraitsDefaultImp : public T {
public:
    // Keys of the store. Each code stands for one value type, fixed by its setter, and the getter
    // has to name exactly that type. A new trait needs a code of its own: sharing one would
    // overwrite the other value, and reading it as the old type would throw.
    enum Code : int {
        kColor = 501, kTrueColor = 502, kLayer = 503, kLineType = 504, kMarker = 505, kFillType = 506,
        kLineWeight = 507, kLineTypeScale = 508, kThickness = 509, kVisualStyle = 510, kPlotStyle = 511,
        kMaterial = 512, kMapper = 513, kSectionable = 514, kDrawFlags = 515, kShadowFlags = 516,
        kSelectionGeom = 517, kFill = 518, kTransparency = 519, kSelectionFlags = 520,
        kBlockInsert = 601, kOverrideFlags = 602, kLinePattern = 603,
    };
    using PlotStyle = std::pair<TsDb::PlotStyleNameType, TsDbObjectId>;

    // The type stored is the parameter's type, here std::uint16_t, because put deduces it.
    // Changing a setter's parameter type means changing the matching getter as well.
    void setColor(std::uint16_t c) override { put(kColor, c); }
    void setTrueColor(const TsCmEntityColor& c) override { put(kTrueColor, c); }
    void setLayer(TsDbObjectId id) override { put(kLayer, id); }
    void setLineType(TsDbObjectId id) override { put(kLineType, id); }
    void setSelectionMarker(std::int64_t m) override { put(kMarker, m); }
    void setFillType(TsGiFillType t) override { put(kFillType, t); }
    // Has no code of its own: the value lands under kLineWeight, so of setLineWeight and
    // setPlotLineWeight the later call wins and lineWeight() returns it. The call is virtual, so a
    // derived setLineWeight catches both.
    void setPlotLineWeight(TsDb::LineWeight w) override { this->setLineWeight(w); }
    void setLineWeight(TsDb::LineWeight w) override { put(kLineWeight, w); }
    void setLineTypeScale(double s) override { put(kLineTypeScale, s); }
    void setThickness(double t) override { put(kThickness, t); }
    void setVisualStyle(TsDbObjectId id) override { put(kVisualStyle, id); }
    // Type and id go in as one pair under one code, so they are replaced together and
    // plotStyleName cannot return a type from one call with an id from another.
    void setPlotStyleName(TsDb::PlotStyleNameType t, TsDbObjectId id) override { put(kPlotStyle, PlotStyle(t, id)); }
    void setMaterial(TsDbObjectId id) override { put(kMaterial, id); }
    // Stores the pointer, not the mapper, so the caller's object must live as long as mapper() may
    // be read. A stored null reads the same as no value at all. setFill works alike.
    void setMapper(const TsGiMapper* m) override { put(kMapper, m); }
    void setSectionable(bool on) override { put(kSectionable, on); }
    void setDrawFlags(std::uint32_t f) override { put(kDrawFlags, f); }
    void setShadowFlags(TsGiSubEntityTraits::ShadowFlags f) override { put(kShadowFlags, f); }
    void setSelectionGeom(bool on) override { put(kSelectionGeom, on); }
    void setTransparency(const TsCmTransparency& t) override { put(kTransparency, t); }
    void setFill(const TsGiFill* f) override { put(kFill, f); }

    std::uint16_t color() const override { return get<std::uint16_t>(kColor, 0); }
    TsCmEntityColor trueColor() const override { return get<TsCmEntityColor>(kTrueColor, TsCmEntityColor()); }
    TsDbObjectId layerId() const override { return get<TsDbObjectId>(kLayer, TsDbObjectId()); }
    TsDbObjectId lineTypeId() const override { return get<TsDbObjectId>(kLineType, TsDbObjectId()); }
    TsGiFillType fillType() const override { return get<TsGiFillType>(kFillType, kTsGiFillNever); }
    TsDb::LineWeight lineWeight() const override { return get<TsDb::LineWeight>(kLineWeight, TsDb::LineWeight(0)); }
    double lineTypeScale() const override { return get<double>(kLineTypeScale, 1.0); }
    double thickness() const override { return get<double>(kThickness, 0.0); }
    TsDbObjectId visualStyle() const override { return get<TsDbObjectId>(kVisualStyle, TsDbObjectId()); }
    TsDb::PlotStyleNameType plotStyleName(TsDbObjectId& id) const override {
        auto it = m_store.find(kPlotStyle);
        // Nothing set: the id is left as the caller passed it, and only the return value shows a
        // default.
        if (it == m_store.end()) return TsDb::PlotStyleNameType(0);
        // Cast to a reference to read the pair in place, without a copy; it throws
        // boost::bad_any_cast if the code held another type.
        const auto& v = boost::any_cast<const PlotStyle&>(it->second);
        id = v.second;
        return v.first;
    }
    TsDbObjectId materialId() const override { return get<TsDbObjectId>(kMaterial, TsDbObjectId()); }
    const TsGiMapper* mapper() const override { return get<const TsGiMapper*>(kMapper, nullptr); }
    bool sectionable() const override { return get<bool>(kSectionable, false); }
    std::uint32_t drawFlags() const override { return get<std::uint32_t>(kDrawFlags, 0); }
    TsGiSubEntityTraits::ShadowFlags shadowFlags() const override {
        return get<TsGiSubEntityTraits::ShadowFlags>(kShadowFlags, TsGiSubEntityTraits::ShadowFlags(0));
    }
    bool selectionGeom() const override { return get<bool>(kSelectionGeom, false); }
    TsCmTransparency transparency() const override { return get<TsCmTransparency>(kTransparency, TsCmTransparency()); }
    const TsGiFill* fill() const override { return get<const TsGiFill*>(kFill, nullptr); }
    // Marker overrides have no effect on the store: a marker set by setSelectionMarker stays under
    // kMarker whatever is pushed or popped.
    void pushMarkerOverride(bool, std::int64_t) override {}
    void popMarkerOverride() override {}
    void clearMarkerOverride() override {}

    // The drawable traits' own values are not kept at this level.
    void setBlockInsertId(TsDbObjectId) override {}
    void setLinePattern(TsGiLineType) override {}
    TsGiLineType linePattern() const override { return TsGiLineType(0); }
    void setSelectionFlags(TsGiSubEntityTraits::SelectionFlags) override {}
    TsGiSubEntityTraits::SelectionFlags selectionFlags() const override { return TsGiSubEntityTraits::SelectionFlags(0); }
    std::uint32_t lineTypeGenerationFlags() const override { return 0; }
    TsGiVariant property(const TsString&) const override { return TsGiVariant(); }
    TsGiContext* context() const override { return nullptr; }
    void setOverrideFlags(std::uint8_t) override {}

    // A live, read-only view that shows later changes too. It is also the way to values without a
    // getter in these classes: the selection marker, the block insert id and the override flags. A
    // missing code means the trait was never set, which the getters cannot tell from a value equal
    // to the default.
    const boost::unordered_map<int, boost::any>& store() const { return m_store; }

protected:
    // Creates the entry or replaces the old one together with its type, so only the last value set
    // is kept, with no history to restore.
    template <class V>
    void put(int code, const V& value) { m_store[code] = value; }
    // The stored value; the default when there is none; boost::bad_any_cast for another type.
    template <class V>
    V get(int code, const V& absent) const {
        // Uses find because operator[] would insert an empty entry, which a const method cannot do
        // and which would make an unset trait look set to readers of store().
        auto it = m_store.find(code);
        // The cast wants the exact type and converts nothing. After setColor(7) the entry under
        // 501 holds a std::uint16_t: asking for std::uint16_t gives 7, while asking for int throws
        // although 7 would fit.
        return it == m_store.end() ? absent : boost::any_cast<V>(it->second);
    }

    boost::unordered_map<int, boost::any> m_store;
};

// Completes the store with the values that the base ignores: block insert id, line pattern,
// selection flags and override flags, plus a real context. Property queries and line type
// generation flags keep the base's fixed answers.
class TsGiDrawableTraitsDefaultImp : public TsGiSubEntityTraitsDefaultImp<> {
public:
    explicit TsGiDrawableTraitsDefaultImp(std::shared_ptr<TsGiContextDefault> context) : m_context(std::move(context)) {}
    void setBlockInsertId(TsDbObjectId id) override { put(kBlockInsert, id); }
    void setLinePattern(TsGiLineType p) override { put(kLinePattern, p); }
    TsGiLineType linePattern() const override { return get<TsGiLineType>(kLinePattern, TsGiLineType(0)); }
    void setSelectionFlags(SelectionFlags f) override { put(kSelectionFlags, f); }
    SelectionFlags selectionFlags() const override { return get<SelectionFlags>(kSelectionFlags, SelectionFlags(0)); }
    void setOverrideFlags(std::uint8_t f) override { put(kOverrideFlags, f); }
    TsGiContext* context() const override { return m_context.get(); }

private:
    // Keeps the context alive for as long as the traits exist; context() lends out the plain
    // pointer, null when none was given.
    std::shared_ptr<TsGiContextDefault> m_context;
};

}  // namespace TSDG
