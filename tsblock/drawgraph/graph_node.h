#pragma once
// The read face of a draw graph node. The root stands for a whole recording; every other node is
// one entity that drew something, and its children are the entities it drew in turn.

#include "tsblock/drawgraph/geometry.h"

#include <functional>

class TsRxClass;
class TsDbFullSubentPath;

namespace TSDG {

using TsDrawGeometryVisitor = std::function<bool(const TsDrawGeometry*)>;
using TsDrawGraphNodeVisitor = std::function<bool(const TsDrawGraphNode*)>;

class TsDrawGraphNode {
public:
    virtual ~TsDrawGraphNode() = default;
    // Null for the root.
    virtual const TsDrawGraphNode* parent() const = 0;
    // The geometry whose kind code shares a bit with the mask, in recording order, depth first
    // into the children when recursive; false as soon as the visitor answers false.
    virtual bool visitGeometry(bool recursive, int mask, const TsDrawGeometryVisitor& visitor) const = 0;
    // Pre-order over the descendants; a false answer skips that child's subtree.
    virtual void visitChildren(const TsDrawGraphNodeVisitor& visitor) const = 0;
    // Up the ancestors to the root, until the visitor answers false.
    virtual void visitParent(const TsDrawGraphNodeVisitor& visitor) const = 0;
    virtual TsRxClass* entityClass() const = 0;
    // The ids of the enclosing recorded entities, outermost first, then the entity's own.
    virtual const TsDbFullSubentPath& subentPath() const = 0;
    // The node's geometry as one group, so that it can be measured as one object.
    virtual const TsDrawGroup& group() const = 0;
    virtual unsigned geometryCount() const = 0;
    virtual unsigned childCount() const = 0;
    virtual bool hasGeometry() const = 0;
    virtual bool hasChildren() const = 0;
};

}  // namespace TSDG
