#pragma once
// External references: block definitions that stand for another drawing file. The host loads the
// drawing of each attached reference when it is first needed and keeps it until the reference is
// unloaded, reloaded or detached, or its drawing goes; the graph of a drawing lists its references,
// and theirs, with what became of each.

#include "host/db/database.h"

#include <vector>

namespace TsDb {
enum XrefStatus {
    kXrfNotAnXref = 0,
    kXrfResolved = 1,      // the file was found and read
    kXrfUnloaded = 2,      // unloaded on request; its drawing is not held
    kXrfUnreferenced = 3,  // read, but nothing in its drawing refers to it
    kXrfFileNotFound = 4,
    kXrfUnresolved = 5,    // found but not readable, or a drawing that holds itself
};
}  // namespace TsDb

class TsDbXrefGraphNode {
public:
    // The block name; for the root, the host drawing's file name.
    const TsString& name() const { return m_name; }
    // The reference's block definition; null for the root.
    TsDbObjectId btrId() const { return m_btr; }
    // The drawing: the host drawing for the root, the loaded drawing for a resolved or
    // unreferenced reference, else null.
    TsDbDatabase* database() const { return m_db; }
    TsDb::XrefStatus xrefStatus() const { return m_status; }
    // The file as the block definition names it, and where the host found it (empty: not found).
    const TsString& pathName() const { return m_path; }
    const TsString& foundPath() const { return m_found; }
    // The node that refers to this one (-1 for the root); nested references have a parent other
    // than the root.
    int parent() const { return m_parent; }
    bool isNested() const { return m_parent > 0; }
    // A reference detached in this session whose block stays erased in the drawing.
    bool isGhost() const { return m_ghost; }

private:
    friend class TsDbXrefGraphBuilder;
    TsString m_name, m_path, m_found;
    TsDbObjectId m_btr;
    TsDbDatabase* m_db = nullptr;
    TsDb::XrefStatus m_status = TsDb::kXrfNotAnXref;
    int m_parent = -1;
    bool m_ghost = false;
};

class TsDbXrefGraph {
public:
    size_t numNodes() const { return m_nodes.size(); }
    const TsDbXrefGraphNode& node(size_t i) const { return m_nodes.at(i); }
    const TsDbXrefGraphNode* rootNode() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    // The first node of a block name (ignoring case); null when none.
    const TsDbXrefGraphNode* findNode(const TsString& name) const;
    void reset() { m_nodes.clear(); }

private:
    friend class TsDbXrefGraphBuilder;
    std::vector<TsDbXrefGraphNode> m_nodes;
};

// Attaches a drawing file to a drawing: a block definition of that name (derived from the file
// name when empty) that names the file, and loads the file. An overlay is seen only by the
// drawing it is attached to, not by drawings that refer to that one. Errors: eNullDatabase,
// eInvalidInput (no usable name), eDuplicateRecordName.
Tsro::ErrorStatus tsdbAttachXref(TsDbDatabase* host, const TsString& path, const TsString& name, bool overlay,
                                 TsDbObjectId& blockId);
// Unloading lets the drawing go until the reference is reloaded; reloading reads the file again.
// eNotApplicable for a block that is not a reference.
Tsro::ErrorStatus tsdbUnloadXref(TsDbObjectId xrefBlock);
Tsro::ErrorStatus tsdbReloadXref(TsDbObjectId xrefBlock);
// Erases the reference's block and every reference of it, and lets its drawing go.
Tsro::ErrorStatus tsdbDetachXref(TsDbObjectId xrefBlock);
// The state and the loaded drawing of a reference (loading it when it was not tried yet).
TsDb::XrefStatus tsdbXrefStatus(TsDbObjectId xrefBlock);
TsDbDatabase* tsdbXrefDatabase(TsDbObjectId xrefBlock);

// The graph of a drawing's references: the drawing first, then each reference (a nested one after
// the reference whose drawing holds it). Ghosts are listed only when asked for.
Tsro::ErrorStatus tsdbGetHostDwgXrefGraph(TsDbDatabase* host, TsDbXrefGraph& graph, bool includeGhosts = false);
// The same for the working drawing; eNullDatabase without one.
Tsro::ErrorStatus tsedGetCurDwgXrefGraph(TsDbXrefGraph& graph, bool includeGhosts = false);

// Resolves the working drawing's external references that are not loaded yet (their files found
// since, or readable now); the two flags are accepted for the callers' sake.
Tsro::ErrorStatus tsdbResolveCurrentXRefs(bool useThreadEngine = false, bool doNewOnly = true);
