// Copies between databases and within one. A copy is staged first: every object is copied
// outside the destination, its ids are translated through the mapping, and the result is
// checked (no block may end up holding itself). Only then is the destination changed, in one
// go, so that a failed copy leaves it as it was.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/db/idmapping.h"
#include "host/db/kept.h"
#include "host/db/scalelist.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"
#include "host/db/undo.h"
#include "host/rx/event.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

// ---- id mapping ----

bool TsDbIdMapping::compute(TsDbIdPair& pair) const {
    // Uses the key of the pair passed in as the question and overwrites the whole pair with the
    // answer; an unknown key leaves the pair as it was.
    auto it = m_index.find(pair.key());
    if (it == m_index.end()) return false;
    pair = m_pairs[it->second];
    return true;
}

// m_index holds the position of each key in m_pairs. A known key is overwritten in place, so its
// place in the order does not change.
void TsDbIdMapping::assign(const TsDbIdPair& pair) {
    auto it = m_index.find(pair.key());
    if (it != m_index.end()) {
        m_pairs[it->second] = pair;
        return;
    }
    // The size before push_back is the position the new pair will have.
    m_index[pair.key()] = m_pairs.size();
    m_pairs.push_back(pair);
}

bool TsDbIdMapping::del(TsDbObjectId key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return false;
    m_pairs.erase(m_pairs.begin() + static_cast<long>(it->second));
    // Removing a pair shifts the later ones down, so the index is rebuilt: after deleting B from
    // A, B, C, the position of C goes from 2 to 1.
    m_index.clear();
    for (size_t i = 0; i < m_pairs.size(); ++i) m_index[m_pairs[i].key()] = i;
    return true;
}

void TsDbIdMapping::clear() {
    m_keptLeftOut = 0;
    m_pairs.clear();
    m_index.clear();
    m_orig = m_dest = nullptr;
}

// ---- the cloner ----

class TsDbCloner {
public:
    // An object the caller asked for, as opposed to one pulled in because a copied object refers
    // to it. The rules are stricter for primaries: an erased one fails the copy, while an erased
    // dependency is only dropped.
    struct Primary {
        TsDbObjectId source;
        TsDbObjectId owner;  // in the destination
        TsString newName;    // for a record copied under another name
    };

    // Made for a single run: m_ids, m_staged and the other tables are filled by it and not reset
    // for another. run validates the primaries, stages copies through a work queue, translates
    // their ids, checks the result and only then commits. crossDatabase decides whether references
    // to table records are followed into the destination; a copy within one drawing goes on
    // sharing those records.
    TsDbCloner(TsDbDatabase* src, TsDbDatabase* dst, TsDbIdMapping& mapping, TsDb::DeepCloneType context,
               TsDb::DuplicateRecordCloning drc, bool crossDatabase)
        : m_src(src), m_dst(dst), m_map(mapping), m_context(context), m_drc(drc), m_primaryDrc(drc),
          m_cross(crossDatabase) {}

    // Lets the requested objects follow another rule for duplicate names than their dependencies
    // do. It has to be set before run; the constructor gives both the same rule.
    void setPrimaryDrc(TsDb::DuplicateRecordCloning drc) { m_primaryDrc = drc; }
    // Source objects that stand for destination objects without being copied.
    void premap(TsDbObjectId source, TsDbObjectId dest) { m_premapped.push_back({source, dest}); }

    Tsro::ErrorStatus run(const std::vector<Primary>& primaries);
    // The destination object that stands for a source one after run.
    TsDbObjectId mapped(TsDbObjectId source) const {
        // A null id means that the source object was not reached by the copy or was left out of
        // it.
        auto it = m_ids.find(source);
        return it == m_ids.end() ? TsDbObjectId() : it->second.value;
    }

private:
    // cloned is false where the source object is represented by one the destination already had,
    // and value is null for an object that was left out.
    struct Mapped {
        TsDbObjectId value;
        bool cloned = false, primary = false;
    };
    // A copy that waits outside the destination. obj owns it until commit hands it over; newId
    // carries a handle already reserved in the destination, so other staged copies can refer to it
    // before it exists there.
    struct Staged {
        std::unique_ptr<TsDbObject> obj;
        TsDbObjectId source;
        TsDbObjectId newId;
        TsDbObjectId owner;  // destination (possibly staged) owner
        TsString key;        // for an object put into an existing dictionary
        bool primary = false;
    };
    // data only carries content: commit copies it into the existing record, whose id stays the
    // same, so references to that record go on working.
    struct Replaced {
        TsDbObjectId existing;  // the destination record whose content is replaced
        std::unique_ptr<TsDbObject> data;
    };
    // One entry of the staging queue. owner is the owner the copy will have, which may itself
    // still be staged.
    struct Work {
        TsDbObjectId source;
        TsDbObjectId owner;
        bool primary;
        TsString newName;
    };

    Tsro::ErrorStatus validate(const std::vector<Primary>& primaries);
    size_t leaveOutUnmappedKept();
    Tsro::ErrorStatus stage(const Work& w, std::deque<Work>& todo);
    void translate(TsDbObject* obj);
    bool makesCycle() const;
    void commit();
    TsDbObjectId tableFor(const TsDbSymbolTableRecord* rec) const;
    TsDbObjectId newDestId() { return TsDbObjectId(m_dst->serial(), m_dst->allocateHandle()); }
    TsDbObject* destObject(TsDbObjectId id) const;  // staged or existing
    void followReferences(TsDbObject* source, TsDbObjectId newOwner, std::deque<Work>& todo);

    TsDbDatabase* m_src;
    TsDbDatabase* m_dst;
    TsDbIdMapping& m_map;
    TsDb::DeepCloneType m_context;
    TsDb::DuplicateRecordCloning m_drc, m_primaryDrc;
    bool m_cross;
    std::vector<std::pair<TsDbObjectId, TsDbObjectId>> m_premapped;
    // Also tells what has been dealt with: a source id found here is neither staged nor followed
    // again.
    std::unordered_map<TsDbObjectId, Mapped> m_ids;
    std::vector<Staged> m_staged;
    std::unordered_map<TsDbObjectId, size_t> m_stagedIndex;  // by new id
    std::vector<Replaced> m_replaced;
    // Names taken by staged records, which a lookup in the destination table cannot find yet.
    std::unordered_map<TsDbObjectId, std::unordered_set<TsString, TsStringNoCaseHash, TsStringNoCaseEqual>> m_newNames;  // by table
    // A generated name ("*U7") free in the table and among the names this copy makes.
    TsString freshAnonymousName(TsDbSymbolTable* table, const TsString& like) {
        TsString prefix = like.left(2).toUpper();
        // Counts up from 1 until a number is free in both places: with *U1 in the table and *U2
        // among the new names, the result for *U7 is *U3.
        for (long long n = 1;; ++n) {
            TsString candidate = TsString::format(u"%s%lld", prefix, n);
            TsDbObjectId id;
            if (table->getAt(candidate, id, true) != Tsro::eOk && !m_newNames[table->objectId()].count(candidate))
                return candidate;
        }
    }
};

// Gives a null id for a record of another class; stage then finds no table and fails with
// eInvalidInput.
TsDbObjectId TsDbCloner::tableFor(const TsDbSymbolTableRecord* rec) const {
    if (TsDbBlockTableRecord::cast(rec)) return m_dst->blockTableId();
    if (TsDbLayerTableRecord::cast(rec)) return m_dst->layerTableId();
    if (TsDbLinetypeTableRecord::cast(rec)) return m_dst->linetypeTableId();
    if (TsDbTextStyleTableRecord::cast(rec)) return m_dst->textStyleTableId();
    if (TsDbRegAppTableRecord::cast(rec)) return m_dst->regAppTableId();
    return TsDbObjectId();
}

TsDbObject* TsDbCloner::destObject(TsDbObjectId id) const {
    // Staged copies are looked up first, because their ids do not resolve to an object until
    // commit.
    auto it = m_stagedIndex.find(id);
    if (it != m_stagedIndex.end()) return m_staged[it->second].obj.get();
    return id.database() == m_dst ? id.object() : nullptr;
}

// Checks the primaries before a handle is reserved or a copy is made. The owner must be a live
// object of the destination, and its kind must suit the source: entities go into block table
// records, records into a table that accepts them, and other objects from a dictionary into a
// dictionary.
Tsro::ErrorStatus TsDbCloner::validate(const std::vector<Primary>& primaries) {
    if (!m_src || !m_dst) return Tsro::eNullDatabase;
    for (const Primary& p : primaries) {
        if (p.source.isNull()) return Tsro::eNullObjectId;
        if (p.source.database() != m_src) return Tsro::eWrongDatabase;
        TsDbObject* obj = p.source.object();
        if (!obj) return Tsro::eInvalidInput;
        if (obj->isErased()) return Tsro::eWasErased;
        TsDbObject* owner = p.owner.database() == m_dst ? p.owner.object() : nullptr;
        if (!owner || owner->isErased()) return Tsro::eInvalidInput;
        if (TsDbEntity::cast(obj)) {
            if (!TsDbBlockTableRecord::cast(owner)) return Tsro::eWrongObjectType;
        } else if (auto* rec = TsDbSymbolTableRecord::cast(obj)) {
            auto* table = TsDbSymbolTable::cast(owner);
            if (!table || !table->acceptsRecord(rec)) return Tsro::eWrongObjectType;
            if (!m_cross) return Tsro::eInvalidInput;  // a copy within a drawing would duplicate the name
            // A layout the destination has is its own: copied as itself it would copy nothing.
            auto* btr = TsDbBlockTableRecord::cast(rec);
            TsDbObjectId there;
            // The name looked up is the one the copy will have. A model space inserted as DOOR is
            // therefore compared with DOOR and passes, while the same model space without a new
            // name meets the destination's own and is refused.
            if (btr && btr->isLayout() && table->getAt(p.newName.isEmpty() ? btr->getName() : p.newName, there) == Tsro::eOk &&
                TsDbBlockTableRecord::cast(there.object())->isLayout())
                return Tsro::eNotApplicable;
        } else {
            // A record of a table the host does not model goes into the same table of the destination.
            auto* keptRecord = TsDbKeptObject::cast(obj);
            if (keptRecord && keptRecord->isRecord()) {
                auto* table = TsDbKeptTable::cast(owner);
                auto* from = TsDbKeptTable::cast(obj->ownerId().object());
                if (!table || !from || table->tableName() != from->tableName()) return Tsro::eWrongObjectType;
                continue;
            }
            if (!TsDbDictionary::cast(owner)) return Tsro::eWrongObjectType;
            // The source must sit in a dictionary too, because stage takes the key for the copy
            // from there.
            if (!TsDbDictionary::cast(obj->ownerId().object())) return Tsro::eInvalidInput;
        }
    }
    return Tsro::eOk;
}

// Queues what a copy of source needs. Hard-owned objects are copied along with it, under the new
// owner. Hard pointers matter only across databases, and only when they lead to a symbol table
// record, whose copy goes into the matching table. Other pointers are not followed; translate
// decides what becomes of them.
void TsDbCloner::followReferences(TsDbObject* source, TsDbObjectId newOwner, std::deque<Work>& todo) {
    source->forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind kind) {
        if (ref.isNull() || m_ids.count(ref)) return;
        if (kind == TsDb::ReferenceKind::HardOwner) {
            todo.push_back({ref, newOwner, false, TsString()});
        } else if (kind == TsDb::ReferenceKind::HardPointer && m_cross) {
            TsDbObject* target = ref.object();
            if (!target || target->isErased()) return;
            if (auto* rec = TsDbSymbolTableRecord::cast(target)) todo.push_back({ref, tableFor(rec), false, TsString()});
        }
    });
}

Tsro::ErrorStatus TsDbCloner::stage(const Work& w, std::deque<Work>& todo) {
    // An object can be queued several times before its turn comes, for instance a layer used by
    // ten lines; only the first entry has an effect.
    if (m_ids.count(w.source)) return Tsro::eOk;
    TsDbObject* src = w.source.object();
    if (!src || src->isErased()) {
        if (w.primary) return Tsro::eWasErased;
        return Tsro::eOk;  // translated to nothing
    }
    auto* rec = TsDbSymbolTableRecord::cast(src);
    if (rec && m_cross) {
        auto* btr = TsDbBlockTableRecord::cast(rec);
        const TsString name = w.newName.isEmpty() ? rec->getName() : w.newName;
        auto* table = TsDbSymbolTable::cast(w.owner.object());
        if (!table) return Tsro::eInvalidInput;
        // Layouts, layer 0 and the ByLayer and ByBlock linetypes are the destination's own.
        bool space = btr && (name.equalsNoCase(TsDbBlockTableRecord::kModelSpace) || name.equalsNoCase(TsDbBlockTableRecord::kPaperSpace));
        // A fixed record is mapped to the destination's own even under the replace rule. A new
        // name lifts this for the two spaces, which is how insert turns a model space into a named
        // block.
        bool fixed = (space && w.newName.isEmpty()) ||
                     (TsDbLayerTableRecord::cast(rec) && TsDbSymbolUtilities::isLayerZeroName(name)) ||
                     (TsDbLinetypeTableRecord::cast(rec) && (TsDbSymbolUtilities::isLinetypeByLayerName(name) ||
                                                             TsDbSymbolUtilities::isLinetypeByBlockName(name))) ||
                     TsDbRegAppTableRecord::cast(rec);
        TsDbObjectId existing;
        table->getAt(name, existing);
        // An anonymous block of the same generated name is another block: it gets a fresh name.
        const bool anonymous = btr && !btr->isLayout() && btr->isAnonymous() && w.newName.isEmpty();
        // Clearing the match makes the block be copied as a new one; the renaming happens further
        // down, on the staged copy.
        if (anonymous && !existing.isNull() && existing != w.source) existing = TsDbObjectId();
        if (!existing.isNull()) {
            // During insert the two rules differ: a model space inserted as DOOR replaces the
            // content of an existing DOOR, while a layer the drawing already has is kept as it is.
            TsDb::DuplicateRecordCloning drc = w.primary ? m_primaryDrc : m_drc;
            if (fixed || drc != TsDb::kDrcReplace || existing == w.source) {
                // The source record's references are not followed here: the destination's record
                // stands in with whatever it already holds.
                m_ids[w.source] = Mapped{existing, false, w.primary};
                return Tsro::eOk;
            }
            // Replace: the existing record takes the source's content.
            m_ids[w.source] = Mapped{existing, true, w.primary};
            // The content is set aside rather than written now, since the copy can still fail.
            // What the source owns is queued under the existing record's id.
            Replaced r;
            r.existing = existing;
            r.data.reset(src->newOfSameClass());
            r.data->copyDataFrom(*src);
            followReferences(src, existing, todo);
            m_replaced.push_back(std::move(r));
            return Tsro::eOk;
        }
        // Only a missing model or paper space ends here. Layer 0, the two special linetypes and
        // registered applications that the destination lacks are copied like other records.
        if (fixed && btr) return Tsro::eInvalidInput;  // a drawing without its layouts
    }
    // The copied data still holds source ids; translate rewrites them once staging is over.
    Staged s;
    s.obj.reset(src->newOfSameClass());
    s.obj->copyDataFrom(*src);
    s.obj->m_erased = false;
    s.source = w.source;
    s.newId = newDestId();
    s.owner = w.owner;
    s.primary = w.primary;
    if (rec && !w.newName.isEmpty()) static_cast<TsDbSymbolTableRecord*>(s.obj.get())->m_name = w.newName;
    if (rec && m_cross) {
        auto* copy = static_cast<TsDbSymbolTableRecord*>(s.obj.get());
        // An anonymous block keeps its generated name when the destination table has no such name
        // and gets another one otherwise. A name given by the caller is left alone.
        if (auto* b = TsDbBlockTableRecord::cast(copy); b && !b->isLayout() && b->isAnonymous() && w.newName.isEmpty()) {
            auto* table = TsDbSymbolTable::cast(w.owner.object());
            TsDbObjectId clash;
            if (table && table->getAt(copy->m_name, clash, true) == Tsro::eOk) copy->m_name = freshAnonymousName(table, copy->m_name);
        }
        // Two new records of one name in one table: the copy would make a drawing that does not open.
        if (!m_newNames[w.owner].insert(copy->m_name).second) return Tsro::eDuplicateRecordName;
        auto* table = TsDbSymbolTable::cast(w.owner.object());
        TsDbObjectId there;
        if (table && table->getAt(copy->m_name, there) == Tsro::eOk) return Tsro::eDuplicateRecordName;
    }
    // A primary goes into a dictionary that already exists, so its key has to be carried along
    // from the source dictionary. An object pulled in by its owner is listed in that owner's
    // copied content and needs no key.
    if (w.primary && TsDbDictionary::cast(w.owner.object())) {
        auto* srcDict = TsDbDictionary::cast(src->ownerId().object());
        s.key = srcDict ? srcDict->nameAt(w.source) : TsString();
        if (s.key.isEmpty()) return Tsro::eInvalidInput;
    }
    // Registered before its references are followed, so that a reference back to this object is
    // not queued again. The index entry takes the size of m_staged before push_back, which is the
    // position the copy gets below.
    m_ids[w.source] = Mapped{s.newId, true, w.primary};
    m_stagedIndex[s.newId] = m_staged.size();
    followReferences(src, s.newId, todo);
    m_staged.push_back(std::move(s));
    return Tsro::eOk;
}

// Turns the source ids in a copy into destination ids. An id without a mapping survives only as a
// non-owning reference within the destination, such as the layer of a line copied in the same
// drawing. An unmapped owned id is cleared, or the copy would claim an object that belongs to the
// original.
void TsDbCloner::translate(TsDbObject* obj) {
    obj->forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind kind) {
        if (ref.isNull()) return;
        auto it = m_ids.find(ref);
        if (it != m_ids.end()) {
            ref = it->second.value;
            return;
        }
        if (kind == TsDb::ReferenceKind::HardOwner || ref.database() != m_dst) ref = TsDbObjectId();
    });
    // Takes the entries that have just become null out of the lists of owned objects.
    obj->removeNullOwned();
}

// A kept object's pointer groups name objects by id; one that named something in the source and
// names nothing in the copy (the copy does not bring its target) would be written as a pointer to
// nothing: the object is left out of the copy, with what it owns, and counted.
size_t TsDbCloner::leaveOutUnmappedKept() {
    std::unordered_set<TsDbObjectId> out;
    for (Staged& s : m_staged) {
        const TsDbKeptGroups* copy = s.obj->keptGroups();
        // Copy and original are compared group by group, so a pointer that was null in the source
        // already does not count against the object. This has to run after translate, which is
        // what clears the ids.
        const TsDbKeptGroups* orig = s.source.object() ? s.source.object()->keptGroups() : nullptr;
        if (!copy || !orig || copy->parts.size() != orig->parts.size()) continue;
        for (size_t p = 0; p < copy->parts.size() && !out.count(s.newId); ++p)
            for (size_t g = 0; g < copy->parts[p].groups.size() && g < orig->parts[p].groups.size(); ++g) {
                const TsDbKeptGroup& before = orig->parts[p].groups[g];
                // A soft pointer may end up null without the object being left out.
                if (tsdbKeptGroupReferenceKind(before.code) != TsDb::ReferenceKind::SoftPointer && !before.ref.isNull() &&
                    copy->parts[p].groups[g].ref.isNull()) {
                    out.insert(s.newId);
                    break;
                }
            }
    }
    if (out.empty()) return 0;
    // What a left-out object owns goes with it.
    for (bool grew = true; grew;) {
        // Ownership can be several levels deep and the owner may come later in the list, so passes
        // repeat until one adds nothing. With A left out, B owned by A and C owned by B, a C
        // staged ahead of B is caught only in the second pass.
        grew = false;
        for (Staged& s : m_staged)
            if (!out.count(s.newId) && out.count(s.owner)) grew = out.insert(s.newId).second || grew;
    }
    size_t count = 0;
    for (Staged& s : m_staged) {
        if (!out.count(s.newId)) continue;
        if (TsDbObject* owner = destObject(s.owner)) owner->removeOwned(s.newId);
        // Counts the top of each left-out tree: a kept object that goes along with its owner adds
        // nothing to the number.
        if (TsDbKeptGroups* k = s.obj->keptGroups() ? &s.obj->keptGroupsForWrite() : nullptr; k && !out.count(s.owner)) ++count;
        // The null value makes mapped and the final id mapping report the object as not copied.
        m_ids[s.source] = Mapped{TsDbObjectId(), false, s.primary};
    }
    std::vector<Staged> kept;
    for (Staged& s : m_staged)
        if (!out.count(s.newId)) kept.push_back(std::move(s));
    // Positions have shifted, so the index is rebuilt before makesCycle and commit rely on it.
    m_staged = std::move(kept);
    m_stagedIndex.clear();
    for (size_t i = 0; i < m_staged.size(); ++i) m_stagedIndex[m_staged[i].newId] = i;
    // References to what was left out now name nothing.
    for (Staged& s : m_staged)
        s.obj->forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind) {
            if (out.count(ref)) ref = TsDbObjectId();
        });
    for (Staged& s : m_staged) s.obj->removeNullOwned();
    return count;
}

// Treats blocks as nodes and a block reference as an edge from the block that holds it to the
// block it shows. It runs after translate, so the staged references already carry destination ids.
bool TsDbCloner::makesCycle() const {
    // Blocks of the destination as they will be: staged blocks and replaced blocks with their
    // new entities, other blocks as they are.
    std::unordered_map<TsDbObjectId, std::vector<TsDbObjectId>> extra;  // block -> referenced blocks
    // The present entities of a replaced block do not count, because commit erases them.
    std::unordered_set<TsDbObjectId> replacedBlocks;
    for (const Replaced& r : m_replaced)
        if (TsDbBlockTableRecord::cast(r.data.get())) replacedBlocks.insert(r.existing);
    // A cycle made by this copy has to pass through a block that gains a reference, so the search
    // starts only from those.
    std::unordered_set<TsDbObjectId> starts;
    for (const Staged& s : m_staged) {
        auto* ref = TsDbBlockReference::cast(s.obj.get());
        if (!ref) continue;
        extra[s.owner].push_back(ref->blockTableRecord());
        starts.insert(s.owner);
    }
    // For a staged or replaced block the staged references are the complete list. A block that
    // stays as it is may gain some as well, so its own live references are added to them.
    auto edges = [&](TsDbObjectId block, std::vector<TsDbObjectId>& out) {
        auto e = extra.find(block);
        if (e != extra.end()) out.insert(out.end(), e->second.begin(), e->second.end());
        if (m_stagedIndex.count(block) || replacedBlocks.count(block)) return;
        auto* btr = TsDbBlockTableRecord::cast(block.database() == m_dst ? block.object() : nullptr);
        if (!btr) return;
        for (TsDbObjectId id : btr->entityIds()) {
            auto* r = TsDbBlockReference::cast(id.object());
            if (r && !r->isErased()) out.push_back(r->blockTableRecord());
        }
    };
    // Depth-first search for a cycle through any block that gains references.
    enum { kNew, kActive, kDone };
    // kNew is 0, the value that operator[] creates on a first lookup, so a block needs no entry
    // beforehand.
    std::unordered_map<TsDbObjectId, int> state;
    for (TsDbObjectId start : starts) {
        if (state[start] == kDone) continue;
        // The stack holds the current path, and each entry carries the references still to be
        // followed from its block. Being a vector, it lets deeply nested blocks be searched
        // without deep recursion.
        std::vector<std::pair<TsDbObjectId, std::vector<TsDbObjectId>>> stack;
        std::vector<TsDbObjectId> e;
        edges(start, e);
        stack.push_back({start, e});
        state[start] = kActive;
        while (!stack.empty()) {
            // These names refer into the top entry and must not be used after the push_back below,
            // which can move the entries.
            auto& [node, next] = stack.back();
            if (next.empty()) {
                state[node] = kDone;
                stack.pop_back();
                continue;
            }
            TsDbObjectId n = next.back();
            next.pop_back();
            int st = state[n];
            // Reaching a block on the current path closes a cycle. Say the destination's B refers
            // to A, and a drawing that refers to its own B is inserted as A: the destination's B
            // is kept, the path A, B leads back to A, and run returns eSelfReference.
            if (st == kActive) return true;
            if (st == kDone) continue;
            state[n] = kActive;
            std::vector<TsDbObjectId> ne;
            edges(n, ne);
            stack.push_back({n, ne});
        }
    }
    return false;
}

// Has no way to report a failure, so the checks must be done before it is called. The order
// matters: replaced records take their content, new objects are adopted under their ids, those
// with an owner that was already there are linked to it, and the events come last, when observers
// can see the complete copy.
void TsDbCloner::commit() {
    TsDbUndoJournal* journal = m_dst->undoJournal();
    std::vector<TsDbObject*> touched;
    // Puts an object into the undo journal before its first change here, and only once. The same
    // list later yields one modified event for each object.
    auto touch = [&](TsDbObject* obj) {
        if (std::find(touched.begin(), touched.end(), obj) != touched.end()) return;
        if (journal) journal->recordModify(obj);
        touched.push_back(obj);
    };
    // Records whose content is replaced: their old entities are erased and stay owned.
    for (Replaced& r : m_replaced) {
        TsDbObject* existing = r.existing.object();
        if (!existing) continue;
        touch(existing);
        // copyDataFrom would overwrite the owner and the name with the source's, so the
        // destination's own are saved here and put back afterwards.
        TsDbObjectId keepOwner = existing->ownerId();
        TsDbObjectId oldDict = existing->extensionDictionary();
        auto* rec = TsDbSymbolTableRecord::cast(existing);
        TsString keepName = rec ? rec->getName() : TsString();
        TsDbObjectIdArray oldEntities;
        if (auto* btr = TsDbBlockTableRecord::cast(existing)) {
            for (TsDbObjectId e : btr->entityIds()) {
                // Every old id is noted, also those erased earlier, because the list is about to
                // be overwritten and they go back to its front.
                oldEntities.push_back(e);
                TsDbObjectPointer<TsDbEntity> ent(e, TsDb::kForWrite, false, true);
                if (ent) ent->erase();
            }
        }
        existing->copyDataFrom(*r.data);
        existing->m_ownerId = keepOwner;
        if (rec) rec->m_name = keepName;
        if (auto* btr = TsDbBlockTableRecord::cast(existing))
            btr->m_entities.insert(btr->m_entities.begin(), oldEntities.begin(), oldEntities.end());
        // The record no longer refers to its former extension dictionary, which is erased unless
        // the new content names the same one.
        if (!oldDict.isNull() && oldDict != existing->extensionDictionary()) {
            TsDbObjectPointer<TsDbObject> dict(oldDict, TsDb::kForWrite);
            if (dict) dict->erase();
        }
    }
    // New objects join the destination under their reserved handles.
    for (Staged& s : m_staged) {
        if (auto* e = TsDbEntity::cast(s.obj.get())) e->fillUnsetReferences(m_dst);
        // The database takes over the raw pointer. Adopting under the reserved handle is what
        // makes the ids already written into other copies lead to this object.
        TsDbObject* obj = s.obj.release();
        m_dst->adopt(obj, s.owner, s.newId.handle());
        // The object stays marked as being written until its appended event has been sent; the
        // loop over the events clears the mark.
        obj->m_writer = true;
        obj->m_modified = false;
        if (journal) journal->recordAppend(obj);
    }
    // Objects whose owner was there already are linked into it.
    for (Staged& s : m_staged) {
        // An owner that was staged too already lists this object, since translate turned its list
        // into the new ids.
        if (m_stagedIndex.count(s.owner)) continue;
        TsDbObject* owner = s.owner.object();
        if (!owner) continue;
        bool isReplacedOwner = false;
        for (const Replaced& r : m_replaced)
            if (r.existing == s.owner) isReplacedOwner = true;
        // A primary that goes into a replaced record is not part of that record's content, so it
        // still has to be linked.
        if (isReplacedOwner && !s.primary) {
            // A replaced block's content already lists its new entities.
            continue;
        }
        touch(owner);
        if (auto* btr = TsDbBlockTableRecord::cast(owner)) btr->m_entities.push_back(s.newId);
        else if (auto* table = TsDbSymbolTable::cast(owner)) table->appendRecordId(s.newId);
        else if (auto* dict = TsDbDictionary::cast(owner)) dict->m_entries[s.key] = s.newId;
        else if (auto* kept = TsDbKeptTable::cast(owner)) kept->m_records.push_back(s.newId);
    }
    m_dst->noteNameChange();
    m_dst->noteReferenceChange();
    for (Staged& s : m_staged) {
        // The pointer in s.obj was released to the database above, so the object is fetched by its
        // id.
        TsDbObject* obj = s.newId.object();
        if (!obj) continue;
        m_dst->fireObjectAppended(obj);
        obj->m_writer = false;
    }
    for (TsDbObject* obj : touched) m_dst->fireObjectModified(obj);
}

// Stages and checks the whole copy before commit changes the destination's objects. The id mapping
// passed in is filled only on success.
Tsro::ErrorStatus TsDbCloner::run(const std::vector<Primary>& primaries) {
    Tsro::ErrorStatus es = validate(primaries);
    if (es != Tsro::eOk) return es;
    // Staging reserves handles in the destination. The counter is put back on failure, so that a
    // failed copy uses none of them up.
    const std::uint64_t savedHandle = m_dst->m_nextHandle;
    // Tables and the named objects dictionary stand for each other.
    if (m_cross && m_src != m_dst) {
        // These objects are not copied, so without an entry here translate would clear the
        // references that lead to them.
        m_ids[m_src->blockTableId()] = Mapped{m_dst->blockTableId()};
        m_ids[m_src->layerTableId()] = Mapped{m_dst->layerTableId()};
        m_ids[m_src->linetypeTableId()] = Mapped{m_dst->linetypeTableId()};
        m_ids[m_src->textStyleTableId()] = Mapped{m_dst->textStyleTableId()};
        m_ids[m_src->regAppTableId()] = Mapped{m_dst->regAppTableId()};
        m_ids[m_src->namedObjectsDictionaryId()] = Mapped{m_dst->namedObjectsDictionaryId()};
    }
    for (auto& [s, d] : m_premapped) m_ids[s] = Mapped{d};
    std::deque<Work> todo;
    for (const Primary& p : primaries) todo.push_back({p.source, p.owner, true, p.newName});
    while (!todo.empty()) {
        // First in, first out: the primaries come before whatever they pull in. A block that is a
        // primary with a new name and is also used by another primary is therefore staged under
        // the new name.
        Work w = todo.front();
        todo.pop_front();
        es = stage(w, todo);
        if (es != Tsro::eOk) break;
    }
    size_t leftOut = 0;
    if (es == Tsro::eOk) {
        // Translation waits until staging is over, because an object may refer to one that was
        // staged after it.
        for (Staged& s : m_staged) translate(s.obj.get());
        leftOut = leaveOutUnmappedKept();
        // Comes after leaveOutUnmappedKept, whose null entries in m_ids then take the left-out
        // objects out of the replaced contents as well.
        for (Replaced& r : m_replaced) translate(r.data.get());
        // A new block reference needs its block.
        for (Staged& s : m_staged)
            if (auto* ref = TsDbBlockReference::cast(s.obj.get()))
                if (ref->blockTableRecord().isNull()) es = Tsro::eInvalidInput;
        if (es == Tsro::eOk && makesCycle()) es = Tsro::eSelfReference;
    }
    if (es != Tsro::eOk) {
        m_staged.clear();
        m_replaced.clear();
        m_dst->m_nextHandle = savedHandle;
        return es;
    }
    commit();
    m_map.m_keptLeftOut = leftOut;
    m_dst->m_lastCopyMessage =
        leftOut ? TsString::format(u"%d objects kept as read were left out: they name objects the copy does not bring",
                                   static_cast<int>(leftOut))
                : TsString();
    m_map.m_orig = m_src;
    m_map.m_dest = m_dst;
    m_map.m_context = m_context;
    m_map.m_drc = m_drc;
    // Pairs in the order the copy made them: primaries first.
    std::vector<std::pair<TsDbObjectId, Mapped>> ordered(m_ids.begin(), m_ids.end());
    // m_ids has no order of its own, so one is made here: primaries first, and within each group
    // by source id. The tables and the premapped objects are among the pairs too, with cloned
    // false.
    std::sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) {
        if (a.second.primary != b.second.primary) return a.second.primary;
        return a.first < b.first;
    });
    for (auto& [key, m] : ordered) m_map.assign(TsDbIdPair(key, m.value, m.cloned, m.primary, true));
    return Tsro::eOk;
}

// ---- the database's copy operations ----

Tsro::ErrorStatus TsDbDatabase::deepCloneObjects(const TsDbObjectIdArray& ids, TsDbObjectId ownerId,
                                                 TsDbIdMapping& mapping, bool) {
    if (ownerId.database() != this) return Tsro::eWrongDatabase;
    // The last argument makes this a copy within one drawing: layers, linetypes and blocks used by
    // the entities are shared with the originals, and a table record among the ids is refused.
    TsDbCloner cloner(this, this, mapping, TsDb::kDcCopy, TsDb::kDrcNotApplicable, false);
    std::vector<TsDbCloner::Primary> primaries;
    for (TsDbObjectId id : ids) primaries.push_back({id, ownerId, TsString()});
    return cloner.run(primaries);
}

// The destination follows from the owner's id. Table records that the copied objects depend on
// come along, and drc decides what happens when the destination has one of the same name.
Tsro::ErrorStatus TsDbDatabase::wblockCloneObjects(const TsDbObjectIdArray& ids, TsDbObjectId ownerId,
                                                   TsDbIdMapping& mapping, TsDb::DuplicateRecordCloning drc, bool) {
    TsDbDatabase* dest = ownerId.database();
    if (!dest) return Tsro::eInvalidInput;
    TsDbCloner cloner(this, dest, mapping, TsDb::kDcObjects, drc, true);
    std::vector<TsDbCloner::Primary> primaries;
    for (TsDbObjectId id : ids) primaries.push_back({id, ownerId, TsString()});
    return cloner.run(primaries);
}

Tsro::ErrorStatus tsdbWblockCloneNamedObject(TsDbDatabase* source, TsDbObjectId recordId, TsDbObjectId destTableId,
                                             const TsString& newName, int, TsDbIdMapping& mapping,
                                             TsDb::DuplicateRecordCloning drc, bool) {
    if (!source) return Tsro::eNullDatabase;
    TsDbDatabase* dest = destTableId.database();
    if (!dest) return Tsro::eInvalidInput;
    // The cloner reads an empty new name as "keep the old one", so it is refused here.
    if (newName.isEmpty()) return Tsro::eInvalidInput;
    TsDbCloner cloner(source, dest, mapping, TsDb::kDcObjects, drc, true);
    return cloner.run({{recordId, destTableId, newName}});
}

namespace {

// The ext-dictionary entries of a layout, to go along with a copy of its entities.
void addLayoutDictionary(TsDbDatabase* src, TsDbObjectId srcLayout, TsDbDatabase* dst, TsDbObjectId dstLayout,
                         std::vector<TsDbCloner::Primary>& primaries) {
    // The layout's record is not copied itself, so its dictionary would not be reached through it;
    // the entries are passed as primaries instead.
    auto* layout = TsDbBlockTableRecord::cast(srcLayout.object());
    auto* dict = layout ? TsDbDictionary::cast(layout->extensionDictionary().object()) : nullptr;
    if (!dict || dict->isErased() || dict->numEntries() == 0) return;
    TsDbObjectPointer<TsDbBlockTableRecord> target(dstLayout, TsDb::kForWrite);
    if (!target) return;
    // The entries need an owner in the destination before the cloner validates them, so the
    // dictionary is made now.
    if (target->extensionDictionary().isNull()) target->createExtensionDictionary();
    TsDbObjectId dstDict = target->extensionDictionary();
    (void)src;
    (void)dst;
    for (auto& [key, id] : dict->entries()) primaries.push_back({id, dstDict, TsString()});
}

// Reads one block and names another as the owner of the copies. Erased entities are skipped
// because an erased primary would fail the whole copy.
void liveEntities(TsDbObjectId block, std::vector<TsDbCloner::Primary>& primaries, TsDbObjectId owner) {
    auto* btr = TsDbBlockTableRecord::cast(block.object());
    if (!btr) return;
    for (TsDbObjectId id : btr->entityIds())
        if (id.isAlive()) primaries.push_back({id, owner, TsString()});
}

}  // namespace

// Copies the whole drawing into a new one. The new database belongs to a unique_ptr until the end,
// so an early return destroys it and leaves output null.
Tsro::ErrorStatus TsDbDatabase::wblock(TsDbDatabase*& output) {
    output = nullptr;
    auto out = std::make_unique<TsDbDatabase>(true, true);
    // The copy's named objects are the source's own: the scale list a new drawing starts with goes,
    // so that the source's (or none) is what the copy holds.
    TsDbObjectId defaultScales;
    if (tsdbGetScaleListDictionaryId(out.get(), defaultScales) == Tsro::eOk) {
        if (TsDbObjectPointer<TsDbDictionary> list(defaultScales, TsDb::kForWrite); list) {
            for (auto& [key, id] : list->entries())
                if (TsDbObjectPointer<TsDbObject> scale(id, TsDb::kForWrite); scale) scale->erase();
            list->erase();
        }
        if (TsDbObjectPointer<TsDbDictionary> nod(out->namedObjectsDictionaryId(), TsDb::kForWrite); nod)
            nod->remove(kTsDbScaleListKey);
    }
    TsDbHeader h = m_header;
    TsDbIdMapping mapping;
    TsDbCloner cloner(this, out.get(), mapping, TsDb::kDcWblock, TsDb::kDrcIgnore, true);
    // The two spaces are mapped and not copied: their entities and dictionaries are passed
    // separately below, and references to a space lead to the new drawing's own.
    cloner.premap(modelSpaceId(), out->modelSpaceId());
    cloner.premap(paperSpaceId(), out->paperSpaceId());
    std::vector<TsDbCloner::Primary> primaries;
    // Passes the live records of a table as primaries. The two spaces are skipped, because
    // validate refuses a layout the destination already has and the whole copy would fail.
    auto addTable = [&](TsDbObjectId srcTable, TsDbObjectId dstTable) {
        auto* table = TsDbSymbolTable::cast(srcTable.object());
        if (!table) return;
        for (TsDbObjectId id : table->recordIds()) {
            auto* rec = TsDbSymbolTableRecord::cast(id.object());
            if (!rec || rec->isErased()) continue;
            // Model space and the current paper space stand for the destination's own.
            if (id == modelSpaceId() || id == paperSpaceId()) continue;
            primaries.push_back({id, dstTable, TsString()});
        }
    };
    addTable(m_layerTable, out->layerTableId());
    addTable(m_linetypeTable, out->linetypeTableId());
    addTable(m_textStyleTable, out->textStyleTableId());
    addTable(m_regAppTable, out->regAppTableId());
    addTable(m_blockTable, out->blockTableId());
    // The views are the drawing's own: the copy's default view gives way to them.
    if (auto* views = TsDbSymbolTable::cast(out->m_viewportTable.object()); views && viewportTableId().isValid()) {
        // The records are released before the list is cleared, since the list is what names them.
        // If they stayed, the default view would win over a source view of the same name under
        // kDrcIgnore.
        for (TsDbObjectId id : views->recordIds()) out->release(id.handle());
        views->m_records.clear();
        out->noteSymbolChange();
        addTable(m_viewportTable, out->viewportTableId());
    }
    // The records of the tables the host does not model (viewports, dimension styles...), into the
    // copy's tables of the same names.
    for (TsDbObjectId tableId : m_keptTables) {
        auto* table = TsDbKeptTable::cast(tableId.object());
        if (!table || table->isErased()) continue;
        TsDbObjectId into;
        for (TsDbObjectId t : out->m_keptTables)
            if (auto* k = TsDbKeptTable::cast(t.object()); k && k->tableName() == table->tableName()) into = t;
        // A table the new drawing lacks is made here and listed with its kept tables, so that
        // validate finds an owner with the same table name.
        if (into.isNull()) {
            into = out->adopt(new TsDbKeptTable(table->tableName()), TsDbObjectId());
            out->m_keptTables.push_back(into);
        }
        for (TsDbObjectId r : table->recordIds())
            if (r.isAlive()) primaries.push_back({r, into, TsString()});
    }
    liveEntities(modelSpaceId(), primaries, out->modelSpaceId());
    liveEntities(paperSpaceId(), primaries, out->paperSpaceId());
    addLayoutDictionary(this, modelSpaceId(), out.get(), out->modelSpaceId(), primaries);
    addLayoutDictionary(this, paperSpaceId(), out.get(), out->paperSpaceId(), primaries);
    // The dictionary itself is mapped by run, so only its entries are passed, and each brings
    // along what it owns.
    if (auto* nod = TsDbDictionary::cast(m_namedObjects.object()))
        for (auto& [key, id] : nod->entries()) primaries.push_back({id, out->namedObjectsDictionaryId(), TsString()});
    Tsro::ErrorStatus es = cloner.run(primaries);
    if (es != Tsro::eOk) return es;
    TsDbHeader oh = h;
    // The header still holds the source's id for the current layer. It is exchanged for the
    // copy's, or for layer 0 when the layer has none.
    oh.clayer = cloner.mapped(h.clayer);
    if (oh.clayer.isNull()) oh.clayer = out->layerZero();
    out->m_header = oh;
    out->m_dbmod = false;
    // Without this the steps of the copy could be undone in the new drawing.
    if (TsDbUndoJournal* j = out->undoJournal()) j->clear();
    output = out.release();
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbDatabase::wblock(TsDbDatabase*& output, const TsDbObjectIdArray& ids, const TsGePoint3d& basePoint,
                                       TsDb::DuplicateRecordCloning drc) {
    output = nullptr;
    auto out = std::make_unique<TsDbDatabase>(true, true);
    TsDbIdMapping mapping;
    Tsro::ErrorStatus es = wblockCloneObjects(ids, out->modelSpaceId(), mapping, drc);
    if (es != Tsro::eOk) return es;
    // The entities keep their coordinates; the base point is only noted as the insertion base of
    // the new drawing.
    out->m_header.insbase = basePoint;
    out->m_header.insunits = m_header.insunits;
    out->m_dbmod = false;
    output = out.release();
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbDatabase::wblock(TsDbDatabase*& output, TsDbObjectId blockId) {
    output = nullptr;
    auto* btr = TsDbBlockTableRecord::cast(blockId.object());
    if (!btr || blockId.database() != this) return Tsro::eInvalidInput;
    if (btr->isErased()) return Tsro::eWasErased;
    auto out = std::make_unique<TsDbDatabase>(true, true);
    TsDbIdMapping mapping;
    TsDbCloner cloner(this, out.get(), mapping, TsDb::kDcWblock, TsDb::kDrcIgnore, true);
    // The block itself becomes the model space.
    cloner.premap(blockId, out->modelSpaceId());
    std::vector<TsDbCloner::Primary> primaries;
    liveEntities(blockId, primaries, out->modelSpaceId());
    addLayoutDictionary(this, blockId, out.get(), out->modelSpaceId(), primaries);
    Tsro::ErrorStatus es = cloner.run(primaries);
    if (es != Tsro::eOk) return es;
    // The block's origin becomes the insertion base, so the entities can keep their block
    // coordinates.
    out->m_header.insbase = btr->origin();
    // A block without units of its own takes those of this drawing.
    out->m_header.insunits = btr->blockInsertUnits() != TsDb::kUnitsUndefined ? btr->blockInsertUnits() : m_header.insunits;
    out->m_header.annotativeDwg = btr->isAnnotative();
    out->m_header.summary.comments = btr->comments();
    out->m_dbmod = false;
    output = out.release();
    return Tsro::eOk;
}

namespace {
// Whether the model space of a drawing uses, at any depth, a block of that name.
bool modelSpaceUsesBlockNamed(TsDbDatabase* db, const TsString& name) {
    // The name is compared and not an id, because the question is about the name the drawing will
    // get as a block elsewhere.
    return tsdbBlockHoldsReference(db->modelSpaceId(), [&](TsDbObjectId b) {
        auto* target = TsDbBlockTableRecord::cast(b.object());
        return target && target->getName().equalsNoCase(name);
    });
}
}  // namespace

// Makes a block of this drawing out of another drawing's model space. A block that already has the
// name keeps its id and takes the new content, so existing references to it show that content.
Tsro::ErrorStatus TsDbDatabase::insert(TsDbObjectId& blockId, const TsString& blockName, TsDbDatabase* source, bool) {
    blockId = TsDbObjectId();
    if (!source) return Tsro::eNullDatabase;
    if (source == this) return Tsro::eInvalidInput;
    if (TsDbSymbolUtilities::validateSymbolName(blockName, true, false, true) != Tsro::eOk) return Tsro::eInvalidBlockName;
    // Inserting a drawing as DOOR when its model space refers to a block DOOR would give a block
    // that contains itself. The checks up to this one come before the begin event, so a call they
    // refuse sends no events.
    if (modelSpaceUsesBlockNamed(source, blockName)) return Tsro::eSelfReference;
    TsRxEvent* ev = tsrxEvent();
    if (ev) ev->fireBeginInsert(this, blockName, source);
    TsDbIdMapping mapping;
    TsDbCloner cloner(source, this, mapping, TsDb::kDcInsert, TsDb::kDrcIgnore, true);
    cloner.setPrimaryDrc(TsDb::kDrcReplace);
    Tsro::ErrorStatus es = cloner.run({{source->modelSpaceId(), m_blockTable, blockName}});
    if (es != Tsro::eOk) {
        if (ev) ev->fireAbortInsert(this);
        return es;
    }
    blockId = cloner.mapped(source->modelSpaceId());
    TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForWrite);
    if (btr) {
        // These values describe the source drawing as a whole and are kept in its header, so they
        // are set on the block record after the copy.
        btr->setOrigin(source->insbase());
        btr->setBlockInsertUnits(source->insunits());
        btr->setAnnotative(source->annotativeDwg());
        if (!source->summaryInfo().comments.isEmpty()) btr->setComments(source->summaryInfo().comments);
        btr->m_anonymous = false;
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbDatabase::insert(const TsGeMatrix3d& transform, TsDbDatabase* source, bool,
                                       TsDbObjectIdArray* newIds) {
    if (!source) return Tsro::eNullDatabase;
    if (source == this) return Tsro::eInvalidInput;
    TsRxEvent* ev = tsrxEvent();
    if (ev) ev->fireBeginInsertTransform(this, transform, source);
    // From here on a failure returns through this helper, so that the begin event is followed by
    // an abort event.
    auto aborted = [&](Tsro::ErrorStatus es) {
        if (ev) ev->fireAbortInsert(this);
        return es;
    };
    std::vector<TsDbCloner::Primary> primaries;
    liveEntities(source->modelSpaceId(), primaries, modelSpaceId());
    // Every entity must follow the transform before anything is copied.
    for (const auto& p : primaries) {
        auto* e = TsDbEntity::cast(p.source.object());
        TsDbEntity* probe = nullptr;
        // The real transform comes after the commit, too late to back out. Each entity is
        // therefore tried first on a throwaway copy, and one that cannot follow ends the call with
        // this drawing's entities unchanged.
        Tsro::ErrorStatus es = e ? e->getTransformedCopy(transform, probe) : Tsro::eInvalidInput;
        delete probe;
        if (es != Tsro::eOk) return aborted(es);
    }
    TsDbIdMapping mapping;
    TsDbCloner cloner(source, this, mapping, TsDb::kDcInsert, TsDb::kDrcIgnore, true);
    Tsro::ErrorStatus es = cloner.run(primaries);
    if (es != Tsro::eOk) return aborted(es);
    // The copies arrive with the source's coordinates and are transformed in place. newIds
    // receives them in the order of the source's model space.
    for (const auto& p : primaries) {
        TsDbObjectId id = cloner.mapped(p.source);
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite, false, true);
        if (e) e->transformBy(transform);
        if (newIds) newIds->push_back(id);
    }
    return Tsro::eOk;
}
