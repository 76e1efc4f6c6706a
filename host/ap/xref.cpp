/*
 * Loads the drawings that external references name and reports their state, keeping them in one
 * shared store keyed by the reference's block. Queries, attaching, reloading and the graph builder
 * go through resolve, which finds and reads a file once and remembers the outcome, failures
 * included. Unloading, reloading and detaching change the store entry, and so decide whether the
 * next resolve reads again. A chain of canonical paths goes along with each load to stop drawings
 * that refer back to themselves.
 */
#include "host/ap/xref.h"

#include "host/ap/findfile.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/symutil.h"
#include "host/pal/fs.h"
#include "host/rx/event.h"

#include <map>
#include <memory>

namespace {

// The drawings the host loaded for references, by the reference's block. A drawing's entries go
// when the drawing goes, and with them the drawings they hold (whose own entries follow).
class XrefStore : public TsRxEventReactor {
public:
    // An entry with tried unset is still to be loaded. With tried set and no db the load failed,
    // and readStatus tells why. While unloaded is set, resolve leaves the entry alone; forget
    // clears that by dropping the whole entry.
    struct Entry {
        std::unique_ptr<TsDbDatabase> db;
        TsString found;
        Tsro::ErrorStatus readStatus = Tsro::eOk;
        bool tried = false;
        bool unloaded = false;
    };

    static XrefStore& instance() {
        static auto* store = [] {
            auto* s = new XrefStore();
            if (TsRxEvent* events = tsrxEvent()) events->addReactor(s);
            return s;
        }();
        return *store;
    }

    Entry& entry(TsDbObjectId block) { return m_entries[block]; }
    Entry* find(TsDbObjectId block) {
        auto it = m_entries.find(block);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    // Lets the drawing of one reference go (and what it held).
    void release(TsDbObjectId block) {
        auto it = m_entries.find(block);
        if (it == m_entries.end()) return;
        // The drawing is moved out first because destroying it calls back into
        // databaseToBeDestroyed, which changes m_entries. The entry itself stays, with tried
        // cleared.
        std::unique_ptr<TsDbDatabase> gone = std::move(it->second.db);
        it->second.tried = false;
        gone.reset();
    }
    void forget(TsDbObjectId block) {
        auto it = m_entries.find(block);
        if (it == m_entries.end()) return;
        std::unique_ptr<TsDbDatabase> gone = std::move(it->second.db);
        m_entries.erase(it);
        gone.reset();
    }

    void databaseToBeDestroyed(TsDbDatabase* db) override {
        // Drawings are collected first and destroyed after the loop, since each destruction
        // re-enters this method and could erase the entry the iterator stands on. If A holds B and
        // B holds C, the notice for A frees B, whose own notice frees C.
        std::vector<std::unique_ptr<TsDbDatabase>> gone;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->first.database() == db) {
                gone.push_back(std::move(it->second.db));
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        gone.clear();  // their own entries are dropped by the notices this sends
    }

private:
    // A std::map keeps references to its entries valid while others are added or erased; resolve
    // hands out such references.
    std::map<TsDbObjectId, Entry> m_entries;
};

// The record may be an erased one, so callers that need a live reference check isErased
// themselves.
TsDbBlockTableRecord* xrefRecord(TsDbObjectId block) {
    auto* btr = TsDbBlockTableRecord::cast(block.object());
    return btr && btr->isFromExternalReference() ? btr : nullptr;
}

bool isAbsolute(const TsString& path) { return !path.isEmpty() && path[0] == u'/'; }

// Where the file of a reference is: the path as named (relative paths from the referring
// drawing's folder first), then the host's file search.
TsString locate(const TsString& path, TsDbDatabase* referrer) {
    if (path.isEmpty()) return TsString();
    if (isAbsolute(path) && tsPalIsFile(path)) return path;
    // With the referrer "/a/site.dwg", the path "parts\door.dwg" gives "/a/parts/door.dwg". The
    // general search would start from the working folder and could pick another file of that name.
    if (!isAbsolute(path) && referrer && !referrer->fileName().isEmpty()) {
        TsString folder = tsPalParentFolder(referrer->fileName());
        TsString relative = path;
        relative.replace(u'\\', u'/');
        TsString candidate = tsPalJoin(folder, relative);
        if (tsPalIsFile(candidate)) return candidate;
    }
    TsString found;
    // tsedFindFile also accepts folders, hence the second check. An absolute path that was not a
    // file above gets here too and can still match in its folder ignoring case.
    if (tsedFindFile(path, found) == TsRt::Normal && tsPalIsFile(found)) return found;
    return TsString();
}

// Loads the reference's drawing when that was not tried since the last reload. A drawing that is
// already on the chain of drawings referring to this one is not read again.
XrefStore::Entry& resolve(TsDbObjectId block, const std::vector<TsString>& chain) {
    XrefStore::Entry& e = XrefStore::instance().entry(block);
    if (e.unloaded || e.tried) return e;
    // Set before the work, so a failed load is not repeated at every status query; a reload is
    // needed to try again.
    e.tried = true;
    TsDbBlockTableRecord* btr = xrefRecord(block);
    e.found = btr ? locate(btr->pathName(), block.database()) : TsString();
    if (e.found.isEmpty()) {
        e.readStatus = Tsro::eFileNotFound;
        return e;
    }
    // Canonical paths make two spellings of one file compare equal. If a.dwg refers to b.dwg and
    // b.dwg back to a.dwg, the chain at the inner reference is a, b; a is found on it and the
    // recursion ends there.
    TsString canonical = tsPalCanonicalPath(e.found);
    for (const TsString& c : chain)
        if (c == canonical) {
            e.readStatus = Tsro::eSelfReference;
            return e;
        }
    auto db = std::make_unique<TsDbDatabase>(false, true);
    e.readStatus = db->readDwgFile(e.found);
    // The drawing is kept only after a successful read, so a non-null db means a readable file.
    if (e.readStatus == Tsro::eOk) e.db = std::move(db);
    return e;
}

TsDb::XrefStatus statusOf(TsDbObjectId block, const XrefStore::Entry& e) {
    // This test comes first because unloading leaves the readStatus of the earlier load in the
    // entry.
    if (e.unloaded) return TsDb::kXrfUnloaded;
    if (e.readStatus == Tsro::eFileNotFound) return TsDb::kXrfFileNotFound;
    if (!e.db) return TsDb::kXrfUnresolved;
    return block.database()->blockReferencesOf(block).empty() ? TsDb::kXrfUnreferenced : TsDb::kXrfResolved;
}

std::vector<TsString> chainOf(TsDbDatabase* db) {
    std::vector<TsString> chain;
    if (db && !db->fileName().isEmpty()) chain.push_back(tsPalCanonicalPath(db->fileName()));
    return chain;
}

}  // namespace

// Fills a graph depth first, each node before the references inside its drawing. A host holding A
// and C, with B inside A, gives 0 host, 1 A (parent 0), 2 B (parent 1), 3 C (parent 0).
class TsDbXrefGraphBuilder {
public:
    TsDbXrefGraphBuilder(TsDbXrefGraph& graph, bool ghosts) : m_graph(graph), m_ghosts(ghosts) {}

    void root(TsDbDatabase* host) {
        TsDbXrefGraphNode n;
        n.m_name = host->fileName();
        n.m_path = host->fileName();
        n.m_found = host->fileName();
        n.m_db = host;
        m_graph.m_nodes.push_back(n);
        walk(host, 0, chainOf(host));
    }

private:
    void walk(TsDbDatabase* db, int parent, const std::vector<TsString>& chain) {
        TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
        if (!table) return;
        // The ids are copied and the table closed, so it is not held open while other drawings are
        // loaded and walked.
        TsDbObjectIdArray records = table->recordIds();
        table.close();
        for (TsDbObjectId id : records) {
            TsDbBlockTableRecord* btr = xrefRecord(id);
            if (!btr) continue;
            // An overlay is seen only by the drawing it is attached to.
            if (parent > 0 && btr->isFromOverlayReference()) continue;
            TsDbXrefGraphNode n;
            n.m_name = btr->getName();
            n.m_path = btr->pathName();
            n.m_btr = id;
            n.m_parent = parent;
            // A ghost is listed without being resolved, so its file is not read and nothing nested
            // below it appears.
            if (btr->isErased()) {
                if (!m_ghosts) continue;
                n.m_ghost = true;
                n.m_status = TsDb::kXrfUnresolved;
                m_graph.m_nodes.push_back(n);
                continue;
            }
            XrefStore::Entry& e = resolve(id, chain);
            n.m_found = e.found;
            n.m_status = statusOf(id, e);
            // The store owns the drawing; the node's pointer is valid only until the reference is
            // unloaded, reloaded or detached, or the drawing holding it goes.
            n.m_db = n.m_status == TsDb::kXrfUnloaded ? nullptr : e.db.get();
            m_graph.m_nodes.push_back(n);
            if (n.m_db) {
                // Each branch extends its own copy of the chain, so two sibling references may
                // name the same file without counting as a self-reference.
                std::vector<TsString> inner = chain;
                inner.push_back(tsPalCanonicalPath(e.found));
                walk(n.m_db, static_cast<int>(m_graph.m_nodes.size()) - 1, inner);
            }
        }
    }

    TsDbXrefGraph& m_graph;
    bool m_ghosts;
};

// The root has a null block id and is skipped, so a host file name never matches. The pointer
// leads into the graph's vector and ends with a reset.
const TsDbXrefGraphNode* TsDbXrefGraph::findNode(const TsString& name) const {
    for (const TsDbXrefGraphNode& n : m_nodes)
        if (!n.btrId().isNull() && n.name().equalsNoCase(name)) return &n;
    return nullptr;
}

Tsro::ErrorStatus tsdbAttachXref(TsDbDatabase* host, const TsString& path, const TsString& name, bool overlay,
                                 TsDbObjectId& blockId) {
    blockId = TsDbObjectId();
    if (!host) return Tsro::eNullDatabase;
    TsString blockName = name.isEmpty() ? TsDbSymbolUtilities::blockNameFromInsertPathName(path) : name;
    if (path.isEmpty() || blockName.isEmpty() ||
        TsDbSymbolUtilities::validateSymbolName(blockName, false, false, true) != Tsro::eOk)
        return Tsro::eInvalidInput;
    TsDbObjectPointer<TsDbBlockTable> table(host->blockTableId(), TsDb::kForWrite);
    if (!table) return table.openStatus();
    if (table->has(blockName)) return Tsro::eDuplicateRecordName;
    auto* btr = new TsDbBlockTableRecord();
    btr->setName(blockName);
    Tsro::ErrorStatus es = table->add(blockId, btr);
    if (es != Tsro::eOk) {
        delete btr;
        return es;
    }
    // The flag and the path must be set before resolve, which takes both from the record to find
    // the file.
    btr->setIsFromExternalReference(true);
    btr->setIsFromOverlayReference(overlay);
    btr->setPathName(path);
    btr->close();
    table.close();
    XrefStore::instance().forget(blockId);
    // The outcome is not returned: attaching succeeds even when the file is missing or unreadable,
    // and tsdbXrefStatus then tells.
    resolve(blockId, chainOf(host));
    return Tsro::eOk;
}

Tsro::ErrorStatus tsdbUnloadXref(TsDbObjectId xrefBlock) {
    if (!xrefRecord(xrefBlock)) return Tsro::eNotApplicable;
    XrefStore::instance().release(xrefBlock);
    // entry creates a missing entry, so a reference unloaded before its first use is not loaded
    // later by a query.
    XrefStore::instance().entry(xrefBlock).unloaded = true;
    return Tsro::eOk;
}

Tsro::ErrorStatus tsdbReloadXref(TsDbObjectId xrefBlock) {
    if (!xrefRecord(xrefBlock)) return Tsro::eNotApplicable;
    // Dropping the entry also clears the unloaded mark, without which resolve would return before
    // reading.
    XrefStore::instance().forget(xrefBlock);
    XrefStore::Entry& e = resolve(xrefBlock, chainOf(xrefBlock.database()));
    return e.db ? Tsro::eOk : e.readStatus;
}

Tsro::ErrorStatus tsdbDetachXref(TsDbObjectId xrefBlock) {
    if (!xrefRecord(xrefBlock)) return Tsro::eNotApplicable;
    // The references go before their block; one that cannot be opened is skipped. The loaded
    // drawing is let go only once the block itself is erased.
    for (TsDbObjectId ref : xrefBlock.database()->blockReferencesOf(xrefBlock)) {
        TsDbObjectPointer<TsDbObject> obj(ref, TsDb::kForWrite, false, true);
        if (obj) obj->erase();
    }
    TsDbObjectPointer<TsDbBlockTableRecord> btr(xrefBlock, TsDb::kForWrite);
    if (!btr) return btr.openStatus();
    Tsro::ErrorStatus es = btr->erase();
    if (es == Tsro::eOk) XrefStore::instance().forget(xrefBlock);
    return es;
}

TsDb::XrefStatus tsdbXrefStatus(TsDbObjectId xrefBlock) {
    TsDbBlockTableRecord* btr = xrefRecord(xrefBlock);
    if (!btr || btr->isErased()) return TsDb::kXrfNotAnXref;
    return statusOf(xrefBlock, resolve(xrefBlock, chainOf(xrefBlock.database())));
}

TsDbDatabase* tsdbXrefDatabase(TsDbObjectId xrefBlock) {
    TsDbBlockTableRecord* btr = xrefRecord(xrefBlock);
    if (!btr || btr->isErased()) return nullptr;
    XrefStore::Entry& e = resolve(xrefBlock, chainOf(xrefBlock.database()));
    return e.unloaded ? nullptr : e.db.get();
}

Tsro::ErrorStatus tsdbGetHostDwgXrefGraph(TsDbDatabase* host, TsDbXrefGraph& graph, bool includeGhosts) {
    graph.reset();
    if (!host) return Tsro::eNullDatabase;
    TsDbXrefGraphBuilder(graph, includeGhosts).root(host);
    return Tsro::eOk;
}

Tsro::ErrorStatus tsedGetCurDwgXrefGraph(TsDbXrefGraph& graph, bool includeGhosts) {
    return tsdbGetHostDwgXrefGraph(tsdbWorkingDatabase(), graph, includeGhosts);
}

Tsro::ErrorStatus tsdbResolveCurrentXRefs(bool, bool) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return Tsro::eNullDatabase;
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    if (!table) return table.openStatus();
    TsDbObjectIdArray pending;
    for (TsDbObjectId id : table->recordIds()) {
        auto* btr = TsDbBlockTableRecord::cast(id.object());
        if (!btr || btr->isErased() || !(btr->isFromExternalReference() || btr->isFromOverlayReference())) continue;
        // The status query itself loads references not tried before, so pending holds those whose
        // load failed, now or earlier. Unloaded ones stay unloaded.
        TsDb::XrefStatus status = tsdbXrefStatus(id);
        if (status == TsDb::kXrfFileNotFound || status == TsDb::kXrfUnresolved) pending.push_back(id);
    }
    table.close();
    // Results of the reloads are not passed on; eOk means that the references were gone through,
    // not that each one loaded.
    for (TsDbObjectId id : pending) tsdbReloadXref(id);
    return Tsro::eOk;
}
