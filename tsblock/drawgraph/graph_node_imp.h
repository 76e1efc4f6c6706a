#pragma once
// The nodes of a draw graph as the recording builds them: the entity's path and class, its
// geometry in recording order, and the links of the tree.

#include "host/db/subentpath.h"
#include "tsblock/drawgraph/graph_node.h"

#include <map>
#include <memory>

namespace TSDG {

// The links of a tree node: a parent and a doubly linked list of children. Imp is the node class
// that derives from this one.
template <class Data, class Imp>
class mtree_node : public Data {
public:
    Imp* prev_sibling = nullptr;
    Imp* parent_node = nullptr;
    Imp* first_child = nullptr;
    Imp* last_child = nullptr;
    Imp* next_sibling = nullptr;

    // The number of direct children.
    unsigned count_child() const {
        unsigned n = 0;
        for (const Imp* c = first_child; c; c = c->next_sibling) ++n;
        return n;
    }

protected:
    void link_last_child(Imp* child) {
        child->parent_node = static_cast<Imp*>(this);
        child->prev_sibling = last_child;
        child->next_sibling = nullptr;
        if (last_child) last_child->next_sibling = child;
        else first_child = child;
        last_child = child;
    }
    // Takes the child out of the list, repairing its neighbours, and clears its links.
    void unlink_child(Imp* child) {
        if (child->prev_sibling) child->prev_sibling->next_sibling = child->next_sibling;
        else first_child = child->next_sibling;
        if (child->next_sibling) child->next_sibling->prev_sibling = child->prev_sibling;
        else last_child = child->prev_sibling;
        child->prev_sibling = child->next_sibling = child->parent_node = nullptr;
    }
};

// What a node knows of its entity.
class TsDrawGraphNodeData : public TsDrawGraphNode {
public:
    const TsDrawGraphNode* parent() const override = 0;
    bool visitGeometry(bool recursive, int mask, const TsDrawGeometryVisitor& visitor) const override = 0;
    void visitChildren(const TsDrawGraphNodeVisitor& visitor) const override = 0;
    void visitParent(const TsDrawGraphNodeVisitor& visitor) const override = 0;
    TsRxClass* entityClass() const override = 0;
    const TsDbFullSubentPath& subentPath() const override = 0;
    const TsDrawGroup& group() const override = 0;
    unsigned geometryCount() const override = 0;
    unsigned childCount() const override = 0;
    bool hasGeometry() const override = 0;
    bool hasChildren() const override = 0;

protected:
    TsDbFullSubentPath m_path;
    TsRxClass* m_class = nullptr;
    TsDrawGroup m_group;
};

class TsDrawGraphNodeImp : public mtree_node<TsDrawGraphNodeData, TsDrawGraphNodeImp> {
public:
    TsDrawGraphNodeImp();
    TsDrawGraphNodeImp(const TsDrawGraphNodeImp&) = delete;
    TsDrawGraphNodeImp& operator=(const TsDrawGraphNodeImp&) = delete;

    const TsDrawGraphNode* parent() const override { return parent_node; }
    bool visitGeometry(bool recursive, int mask, const TsDrawGeometryVisitor& visitor) const override;
    void visitChildren(const TsDrawGraphNodeVisitor& visitor) const override;
    void visitParent(const TsDrawGraphNodeVisitor& visitor) const override;
    TsRxClass* entityClass() const override { return m_class; }
    const TsDbFullSubentPath& subentPath() const override { return m_path; }
    const TsDrawGroup& group() const override { return m_group; }
    unsigned geometryCount() const override { return static_cast<unsigned>(m_group.members().size()); }
    unsigned childCount() const override { return count_child(); }
    bool hasGeometry() const override { return geometryCount() != 0; }
    bool hasChildren() const override { return first_child != nullptr; }

    void setPath(const TsDbFullSubentPath& path) { m_path = path; }
    void setEntityClass(TsRxClass* cls) { m_class = cls; }
    // The node becomes the owner of a geometry of a known kind; others are kept without one.
    void appendGeometry(std::shared_ptr<TsDrawGeometry> geometry);
    // Links the child as the last one, with its entry in the child index.
    void appendChild(TsDrawGraphNodeImp* child);
    // Deletes the node with its subtree, unlinking it from its parent; eraseIndexEntry also takes
    // it out of the parent's child index.
    static void destroyNode(TsDrawGraphNodeImp* node, bool eraseIndexEntry);

    const std::multimap<TsDbObjectId, TsDrawGraphNodeImp*>& childIndex() const { return m_childIndex; }

private:
    ~TsDrawGraphNodeImp() override = default;
    bool visitOwnGeometry(int mask, const TsDrawGeometryVisitor& visitor) const;

    std::multimap<TsDbObjectId, TsDrawGraphNodeImp*> m_childIndex;
};

// The root of a new tree, whose holder deletes the whole tree.
std::shared_ptr<TsDrawGraphNodeImp> makeRootNode();

}  // namespace TSDG
