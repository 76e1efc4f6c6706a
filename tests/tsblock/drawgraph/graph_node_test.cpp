// Draw graph nodes: their geometry, their walks, and taking a subtree out.

#include "tsblock/drawgraph/graph_factory.h"

#include <gtest/gtest.h>

using namespace TSDG;

namespace {

const TsGeVector3d kZ(0, 0, 1);

// A tree made through the factory's own node handling: root -> a (b (d), c).
struct Tree {
    TsDrawGraphFactory f;
    // Plain pointers into the tree that f owns. They go stale when their node is destroyed or the
    // root is reset.
    TsDrawGraphNodeImp *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    Tree() {
        TsGiDrawable drawable;
        f.pushNode(&drawable);
        a = f.currentNode();
        f.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
        f.text(TsGePoint3d(), kZ, TsGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, TsString("T"));
        f.circle(TsGePoint3d(), 1.0, kZ);
        f.pushNode(&drawable);
        b = f.currentNode();
        f.line(TsGePoint3d(0, 1, 0), TsGePoint3d(1, 1, 0));
        f.pushNode(&drawable);
        d = f.currentNode();
        f.polypoint(1, &TsGePoint3d::kOrigin, nullptr);
        // The first pop closes d and the second closes b, which makes a current again, so the next
        // push creates c as b's sibling.
        f.popNode();
        f.popNode();
        f.pushNode(&drawable);
        c = f.currentNode();
        f.line(TsGePoint3d(0, 2, 0), TsGePoint3d(1, 2, 0));
        f.popNode();
        f.popNode();
    }
};

// Collects the type codes the walk delivers. The callback answers false once stopAfter entries are
// in, so the entry that stops the walk is still part of the result. The default -1 equals no size
// and lets the walk run to its end.
std::vector<int> kinds(const TsDrawGraphNode& n, bool recursive, int mask, int stopAfter = -1) {
    std::vector<int> out;
    n.visitGeometry(recursive, mask, [&](const TsDrawGeometry* g) {
        out.push_back(g->typeCodeOf());
        return static_cast<int>(out.size()) != stopAfter;
    });
    return out;
}

}  // namespace

TEST(GraphNodes, GeometryByKindMaskAndDepthFirst) {
    Tree t;
    // Text (256) is outside the mask 0xFF; groups never pass.
    EXPECT_EQ(kinds(*t.a, false, 0xFF), (std::vector<int>{kDrawLine, kDrawCircle}));
    // 0x1FF is 0xFF plus 256, so the text now passes, at its place between line and circle.
    EXPECT_EQ(kinds(*t.a, false, 0x1FF), (std::vector<int>{kDrawLine, kDrawText, kDrawCircle}));
    // A node's own geometry, then its children's, depth first.
    EXPECT_EQ(kinds(*t.a, true, 0xFF), (std::vector<int>{kDrawLine, kDrawCircle, kDrawLine, kDrawPoint, kDrawLine}));
    // Type codes are single bits, so a code works as a mask: only d's point matches, two levels
    // down.
    EXPECT_EQ(kinds(*t.a, true, kDrawPoint), (std::vector<int>{kDrawPoint}));
    // A false answer ends the walk, children included.
    bool more = t.a->visitGeometry(true, 0xFF, [](const TsDrawGeometry*) { return false; });
    EXPECT_FALSE(more);
    // The third entry is b's line. The false answer given inside b must also end a's walk, or c's
    // line would still follow.
    EXPECT_EQ(kinds(*t.a, true, 0xFF, 3), (std::vector<int>{kDrawLine, kDrawCircle, kDrawLine}));
    // Counts a's own geometry only: line, text and circle, with no mask and no children.
    EXPECT_EQ(t.a->geometryCount(), 3u);
    EXPECT_EQ(t.a->group().members().size(), 3u);
    EXPECT_EQ(t.a->group().owner(), t.a);
    for (const auto& g : t.a->group().members()) EXPECT_EQ(g->owner(), t.a);
}

TEST(GraphNodes, WalksOverChildrenAndAncestors) {
    Tree t;
    std::vector<const TsDrawGraphNode*> seen;
    t.f.root()->visitChildren([&](const TsDrawGraphNode* n) {
        seen.push_back(n);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<const TsDrawGraphNode*>{t.a, t.b, t.d, t.c}));  // pre-order
    seen.clear();
    t.a->visitChildren([&](const TsDrawGraphNode* n) {
        seen.push_back(n);
        // False here means "do not go below this node": d is skipped, but the walk goes on to the
        // sibling c. In visitGeometry the same answer ends everything.
        return false;
    });
    EXPECT_EQ(seen, (std::vector<const TsDrawGraphNode*>{t.b, t.c}));  // only the direct children
    seen.clear();
    // Climbs from the nearest parent up to the root; the starting node is not visited.
    t.d->visitParent([&](const TsDrawGraphNode* n) {
        seen.push_back(n);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<const TsDrawGraphNode*>{t.b, t.a, t.f.root().get()}));
    seen.clear();
    t.a->visitParent([&](const TsDrawGraphNode* n) {
        seen.push_back(n);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<const TsDrawGraphNode*>{t.f.root().get()}));

    EXPECT_EQ(t.a->childCount(), 2u);
    EXPECT_EQ(t.f.root()->childCount(), 1u);
    EXPECT_TRUE(t.a->hasChildren());
    EXPECT_FALSE(t.c->hasChildren());
    EXPECT_EQ(t.f.root()->parent(), nullptr);
    EXPECT_EQ(t.f.root()->entityClass(), nullptr);
    EXPECT_TRUE(t.f.root()->subentPath().objectIds().empty());
    EXPECT_EQ(t.a->subentPath().objectIds().size(), 1u);
    // One id for each level below the root: a, b and d.
    EXPECT_EQ(t.d->subentPath().objectIds().size(), 3u);
    EXPECT_EQ(t.a->entityClass(), TsGiDrawable::desc());
}

TEST(GraphNodes, DestroyingASubtreeKeepsTheSiblingsLinked) {
    Tree t;
    EXPECT_EQ(t.a->childIndex().size(), 2u);
    // Both t.b and t.d are stale from here on and must not be used.
    TsDrawGraphNodeImp::destroyNode(t.b, true);  // with its child d
    EXPECT_EQ(t.a->childCount(), 1u);
    // With b gone, c is the first and the last child at once. The sibling links, the count and the
    // index of children are kept separately and have to agree.
    EXPECT_EQ(t.a->first_child, t.c);
    EXPECT_EQ(t.a->last_child, t.c);
    EXPECT_EQ(t.c->prev_sibling, nullptr);
    EXPECT_EQ(t.a->childIndex().size(), 1u);
    EXPECT_EQ(kinds(*t.a, true, 0xFF), (std::vector<int>{kDrawLine, kDrawCircle, kDrawLine}));

    // Geometry outlives its node while something shares it.
    TsDrawGeometryPtr kept = t.c->group().members().front();
    // All nodes of the tree are freed here, so a and c are stale as well; only the shared pointer
    // keeps the line alive.
    t.f.resetRoot();  // the old tree goes
    EXPECT_EQ(kept->typeCodeOf(), kDrawLine);
}
