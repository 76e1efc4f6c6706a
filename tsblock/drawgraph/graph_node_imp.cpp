#include "tsblock/drawgraph/graph_node_imp.h"

namespace TSDG {

TsDrawGraphNodeImp::TsDrawGraphNodeImp() { m_group.setOwner(this); }

void TsDrawGraphNodeImp::appendGeometry(std::shared_ptr<TsDrawGeometry> geometry) {
    if (!geometry) return;
    if (isKnownGeometryCode(geometry->typeCodeOf()))
        if (auto* internal = dynamic_cast<TsDrawGeometryInternal*>(geometry.get())) internal->setOwner(this);
    m_group.append(std::move(geometry));
}

void TsDrawGraphNodeImp::appendChild(TsDrawGraphNodeImp* child) {
    link_last_child(child);
    const auto& ids = child->m_path.objectIds();
    m_childIndex.emplace(ids.empty() ? TsDbObjectId() : ids.back(), child);
}

bool TsDrawGraphNodeImp::visitOwnGeometry(int mask, const TsDrawGeometryVisitor& visitor) const {
    for (const auto& g : m_group.members())
        if ((mask & g->typeCodeOf()) != 0 && !visitor(g.get())) return false;
    return true;
}

bool TsDrawGraphNodeImp::visitGeometry(bool recursive, int mask, const TsDrawGeometryVisitor& visitor) const {
    if (!visitOwnGeometry(mask, visitor)) return false;
    if (!recursive) return true;
    for (const TsDrawGraphNodeImp* c = first_child; c; c = c->next_sibling)
        if (!c->visitGeometry(true, mask, visitor)) return false;
    return true;
}

void TsDrawGraphNodeImp::visitChildren(const TsDrawGraphNodeVisitor& visitor) const {
    for (const TsDrawGraphNodeImp* c = first_child; c; c = c->next_sibling)
        if (visitor(c)) c->visitChildren(visitor);
}

void TsDrawGraphNodeImp::visitParent(const TsDrawGraphNodeVisitor& visitor) const {
    for (const TsDrawGraphNodeImp* p = parent_node; p; p = p->parent_node)
        if (!visitor(p)) return;
}

void TsDrawGraphNodeImp::destroyNode(TsDrawGraphNodeImp* node, bool eraseIndexEntry) {
    if (!node) return;
    while (TsDrawGraphNodeImp* child = node->first_child) {
        node->unlink_child(child);
        destroyNode(child, false);  // the node's own index goes as a whole
    }
    if (TsDrawGraphNodeImp* parent = node->parent_node) {
        parent->unlink_child(node);
        if (eraseIndexEntry) {
            auto& index = parent->m_childIndex;
            for (auto it = index.begin(); it != index.end();) it = it->second == node ? index.erase(it) : std::next(it);
        }
    }
    delete node;
}

std::shared_ptr<TsDrawGraphNodeImp> makeRootNode() {
    return std::shared_ptr<TsDrawGraphNodeImp>(new TsDrawGraphNodeImp(),
                                               [](TsDrawGraphNodeImp* root) { TsDrawGraphNodeImp::destroyNode(root, true); });
}

}  // namespace TSDG
