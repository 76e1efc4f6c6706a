#include "tsblock/drawgraph/graph_factory.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/entitycache.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"

#include <algorithm>
#include <cmath>

namespace TSDG {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinRadius = 1e-6;

// Whether the transform keeps a circle in the plane of the arc a circle: the images of two unit
// axes of that plane are as long as each other and at right angles (a scale uniform in that plane,
// like (2, 2, 1) for a circle in the xy plane, is such a transform; what it does across the plane
// does not matter).
bool keepsCircle(const TsGeMatrix3d* m, const TsGeCircArc3d& arc) {
    if (!m) return true;
    TsGeVector3d x = arc.refVec(), y = arc.normal().crossProduct(arc.refVec());
    x.transformBy(*m);
    y.transformBy(*m);
    const double lx = x.length(), ly = y.length();
    if (!(lx > 0.0) || !(ly > 0.0)) return false;
    const double tol = 1e-9;
    return std::fabs(lx - ly) <= tol * std::max(lx, ly) && std::fabs(x.dotProduct(y)) <= tol * lx * ly;
}

}  // namespace

void touchEntityCache(const TsGiDrawable* drawable) {
    if (TsDbEntityCachePE* pe = tsdbEntityCachePE()) pe->touch(drawable);
}

TsDrawGraphFactory::TsDrawGraphFactory() { resetRoot(); }

// ---- nodes ----

void TsDrawGraphFactory::resetRoot() { m_root = makeRootNode(); }

bool TsDrawGraphFactory::pushNode(const TsGiDrawable* drawable) {
    if (m_excluded && isClassExcluded(drawable)) return false;
    TsDbObjectId layer;
    if (isEntityHidden(drawable, layer)) return false;
    if (drawable && drawable->isA() == TsDbBlockTableRecord::desc()) return true;
    m_layers.push_back(layer);
    NodeEntry entry;
    if (!m_nodes.empty()) entry.path = m_nodes.back().path;
    m_nodes.push_back(entry);
    touchEntityCache(drawable);
    TsDrawGraphNodeImp* parent = m_nodes.size() >= 2 ? m_nodes[m_nodes.size() - 2].node : m_root.get();
    auto* node = new TsDrawGraphNodeImp();
    NodeEntry& top = m_nodes.back();
    top.node = node;
    top.path.objectIds().push_back(drawable ? drawable->id() : TsDbObjectId());
    node->setPath(top.path);
    node->setEntityClass(drawable ? drawable->isA() : nullptr);
    parent->appendChild(node);
    return true;
}

void TsDrawGraphFactory::popNode() {
    if (!m_nodes.empty()) m_nodes.pop_back();
    if (!m_layers.empty()) m_layers.pop_back();
}

void TsDrawGraphFactory::clearStacks() {
    m_nodes.clear();
    m_transforms.clear();
    m_layers.clear();
    m_suspended = false;
}

bool TsDrawGraphFactory::isEntityHidden(const TsGiDrawable* drawable, TsDbObjectId& layer) {
    const TsDbEntity* entity = TsDbEntity::cast(drawable);
    if (!entity) return false;
    layer = entity->layerId();
    std::uint32_t state = layerState(layer);
    if (state == kLayerUnreadable) return false;
    if (!(state & kLayerZero)) {
        std::uint32_t hiding = entity->isKindOf(TsDbBlockReference::desc()) ? kLayerFrozen : (kLayerFrozen | kLayerOff);
        return (state & hiding) != 0;
    }
    // On layer zero the entity takes its visibility from the innermost enclosing entity that is
    // not on layer zero itself.
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        state = layerState(*it);
        if (state != kLayerUnreadable && !(state & kLayerZero)) break;
    }
    return (state & (kLayerFrozen | kLayerOff)) != 0;
}

std::uint32_t TsDrawGraphFactory::layerState(TsDbObjectId layer) {
    auto it = m_layerStates.find(layer);
    if (it != m_layerStates.end()) return it->second;
    TsDbObjectPointer<TsDbLayerTableRecord> rec(layer, TsDb::kForRead);
    if (!rec) return kLayerUnreadable;
    std::uint32_t state = 0;
    if (TsDbSymbolUtilities::isLayerZeroName(rec->getName())) state |= kLayerZero;
    if (rec->isFrozen()) state |= kLayerFrozen;
    if (rec->isOff()) state |= kLayerOff;
    m_layerStates[layer] = state;
    return state;
}

void TsDrawGraphFactory::setExcludedClasses(const std::vector<TsString>& names) {
    if (names.empty()) {
        m_excluded.reset();
        return;
    }
    m_excluded = std::make_shared<std::set<ExcludedClass>>();
    for (const TsString& n : names) m_excluded->insert(ExcludedClass{n});
}

bool TsDrawGraphFactory::isClassExcluded(const TsGiDrawable* drawable) const {
    if (!m_excluded || !drawable) return false;
    for (const ExcludedClass& entry : *m_excluded) {
        if (!entry.lookedUp) {
            // Once per name: a name the host does not know is passed over from then on.
            entry.cls = tsrxFindTsRxClass(entry.name);
            entry.lookedUp = true;
        }
        if (entry.cls && drawable->isKindOf(entry.cls)) return true;
    }
    return false;
}

// ---- transforms ----

void TsDrawGraphFactory::pushTransform(const TsGeMatrix3d& m) {
    m_transforms.push_back(m_transforms.empty() ? m : m_transforms.back() * m);
}

void TsDrawGraphFactory::popTransform() {
    if (!m_transforms.empty()) m_transforms.pop_back();
}

// ---- builders ----

void TsDrawGraphFactory::add(std::shared_ptr<TsDrawGeometry> geometry) {
    if (m_nodes.empty() || !m_nodes.back().node) return;
    if (!m_transforms.empty()) geometry->transformBy(m_transforms.back());
    m_nodes.back().node->appendGeometry(std::move(geometry));
}

// A circle cannot follow a transform that stretches its plane unevenly: it becomes an ellipse.
void TsDrawGraphFactory::addCircularArc(const TsGeCircArc3d& arc, bool full) {
    if (keepsCircle(currentTransform(), arc)) {
        if (full) add(std::make_shared<TsDrawCircle>(arc.center(), arc.radius(), arc.normal()));
        else add(std::make_shared<TsDrawCircularArc>(arc));
        return;
    }
    TsGeEllipArc3d e(arc);
    if (full) add(std::make_shared<TsDrawEllipse>(e));
    else add(std::make_shared<TsDrawEllipticalArc>(e));
}

void TsDrawGraphFactory::circle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal) {
    if (!recording()) return;
    TsDrawCircle c(center, radius, normal);
    addCircularArc(c.curve(), true);
}

void TsDrawGraphFactory::circle(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3) {
    if (!recording()) return;
    TsDrawCircle c(p1, p2, p3);
    addCircularArc(c.curve(), true);
}

void TsDrawGraphFactory::circularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal,
                                     const TsGeVector3d& startVector, double sweepAngle) {
    if (!recording() || std::fabs(radius) < kMinRadius) return;
    TsDrawCircularArc a(center, radius, normal, startVector, sweepAngle);
    addCircularArc(a.curve(), false);
}

void TsDrawGraphFactory::circularArc(const TsGePoint3d& start, const TsGePoint3d& point, const TsGePoint3d& end) {
    if (!recording()) return;
    addCircularArc(TsGeCircArc3d(start, point, end), false);
}

void TsDrawGraphFactory::ellipticalArc(const TsGePoint3d& center, const TsGeVector3d& normal, double major,
                                       double minor, double startAngle, double endAngle, double tilt) {
    if (!recording() || std::fabs(major) < kMinRadius || std::fabs(minor) < kMinRadius) return;
    if (std::fabs(std::fabs(endAngle - startAngle) - kTwoPi) < 1e-6)
        add(std::make_shared<TsDrawEllipse>(center, normal, major, minor, tilt));
    else
        add(std::make_shared<TsDrawEllipticalArc>(center, normal, major, minor, startAngle, endAngle, tilt));
}

void TsDrawGraphFactory::polyline(int count, const TsGePoint3d* v, const TsGeVector3d*) {
    if (!recording() || !v) return;
    for (int i = 0; i + 1 < count; ++i) {
        if (v[i].isEqualTo(v[i + 1])) add(std::make_shared<TsDrawPoint>(v[i]));
        else add(std::make_shared<TsDrawLine>(v[i], v[i + 1]));
    }
}

void TsDrawGraphFactory::polyline(int count, const TsGePoint3d* v, const TsGeVector3d* normal, const double*) {
    polyline(count, v, normal);
}

void TsDrawGraphFactory::polypoint(int count, const TsGePoint3d* points, const TsGeVector3d*) {
    if (!recording() || !points) return;
    for (int i = 0; i < count; ++i) add(std::make_shared<TsDrawPoint>(points[i]));
}

void TsDrawGraphFactory::rowOfDots(int count, const TsGePoint3d& start, const TsGeVector3d& step) {
    if (!recording()) return;
    TsGePoint3d p = start;
    for (int i = 0; i < count; ++i, p += step) add(std::make_shared<TsDrawPoint>(p));
}

void TsDrawGraphFactory::line(const TsGePoint3d& start, const TsGePoint3d& end) {
    if (!recording()) return;
    add(std::make_shared<TsDrawLine>(start, end));
}

void TsDrawGraphFactory::edge(const std::vector<const TsGeCurve2d*>& curves) {
    if (!recording()) return;
    add(std::make_shared<TsDrawEdge>(curves));
}

void TsDrawGraphFactory::addText(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                                 double angle, const TsGeVector2d& size, const TsString& string,
                                 std::shared_ptr<const TsGiTextStyle> style) {
    TsGePoint3dArray outline;
    textBoxCorners(position, normal, direction, angle, size, outline);
    if (!outline.front().isEqualTo(outline.back())) outline.push_back(outline.front());
    add(std::make_shared<TsDrawText>(outline, direction, string, std::move(style)));
}

void TsDrawGraphFactory::text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                              double firstSize, double secondSize, double oblique, const TsString& string) {
    if (!recording()) return;
    addText(position, normal, direction, oblique, TsGeVector2d(firstSize, secondSize), string,
            std::make_shared<const TsGiTextStyle>());
}

void TsDrawGraphFactory::text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                              const TsString& string, int length, bool raw, const TsGiTextStyle& given) {
    if (!recording()) return;
    auto style = std::make_shared<TsGiTextStyle>(given);
    style->loadStyleRec(nullptr);
    TsGePoint2d size = style->extents(string, true, length, raw, nullptr);
    TsString shown = length >= 1 ? string.left(static_cast<size_t>(length)) : string;
    addText(position, normal, direction, 0.0, TsGeVector2d(size.x, size.y), shown, std::move(style));
}

void TsDrawGraphFactory::nurbCurve(const TsGeNurbCurve3d& curve) {
    if (!recording()) return;
    add(std::make_shared<TsDrawNurbCurve>(curve));
}

}  // namespace TSDG
