// The ownership layer of the drawing reader: once the whole file is read, handles are given out (the
// file's own where they are unique), names and handles are turned into ids, records join their
// tables, entities their blocks, objects their owners, and what the drawing must have is added.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/dictionary.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxfload.h"
#include "host/db/entity.h"
#include "host/db/kept.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/viewport.h"
#include "host/pal/fs.h"

#include <algorithm>

using TsDbDxf::ReadFault;

// Steps that add objects run before the one where everything joins the database, and the links
// between objects are set after it, because objOf() finds an object just once it is adopted. Until
// then an object is known by its index in m_pending. read() calls this after it has seen the EOF,
// so a file cut off earlier leaves the database alone. A ReadFault from checkNesting(), however,
// comes when the database is already filled.
void TsDbDxfReader::finish() {
    TsDbDatabase& db = m_db;
    // Records the references name that the file does not define: an empty block stands for each,
    // so that the references are kept (and the written file names no missing block).
    for (size_t i = 0, n = m_pending.size(); i < n; ++i) {
        // The records added below lie past n and are not references, so the count taken at the
        // start is enough. A second reference to the same undefined name finds the record made for
        // the first.
        if (!TsDbBlockReference::cast(m_pending[i].obj.get()) || m_pending[i].extra().block.isEmpty()) continue;
        // A copy is needed: add() may move the pendings, and a reference to this string would then
        // dangle.
        const TsString name = m_pending[i].extra().block;
        if (m_blockRecords.find(name) != kNone) continue;
        auto* btr = new TsDbBlockTableRecord();
        btr->m_name = name;
        size_t r = add(std::unique_ptr<TsDbObject>(btr));
        m_blockRecords.add(btr->m_name, r);
        m_blockRecords.order.push_back(r);
        ++m_undefinedBlocks;
    }

    // Handles: the file's where they are unique and fit, new ones otherwise.
    std::unordered_set<std::uint64_t> used;
    std::uint64_t maxHandle = 0;
    // The first object to claim a handle keeps it. If three objects carry 2A, 2A and 2F, the first
    // keeps 2A, the second gets a null handle back and waits for a new one, and maxHandle ends at
    // 2F, so new handles start at 30.
    auto take = [&](TsDbHandle h) {
        if (h.isNull() || h.value() > TsDbObjectId::kMaxHandle || used.count(h.value())) return TsDbHandle();
        used.insert(h.value());
        maxHandle = std::max(maxHandle, h.value());
        return h;
    };
    std::unordered_map<std::uint64_t, size_t> byFileHandle;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending& p = m_pending[i];
        p.assigned = take(p.fileHandle);
        // Just the object that kept its handle is entered, so a reference to a duplicated handle
        // leads to the first object that had it.
        if (!p.assigned.isNull()) byFileHandle[p.fileHandle.value()] = i;
    }
    // The tables claim their handles after the objects, so a table whose handle an object already
    // holds loses it. The positions here match the indexes passed to newTable() below.
    TsDbHandle tableHandles[6];
    const char* tableNames[6] = {"BLOCK_RECORD", "LAYER", "LTYPE", "STYLE", "APPID", "VPORT"};
    for (int t = 0; t < 6; ++t) {
        auto it = m_tableHandles.find(tableNames[t]);
        if (it != m_tableHandles.end()) tableHandles[t] = take(it->second);
    }
    // New handles follow the kept ones.
    db.m_nextHandle = maxHandle + 1;
    // This runs after the counter was moved past the highest kept handle; otherwise a new handle
    // could equal one from the file.
    for (Pending& p : m_pending)
        if (p.assigned.isNull()) p.assigned = db.allocateHandle();
    // An id is made from the database serial and the assigned handle alone, so it can be handed
    // out before the object is adopted. It needs a handle to be assigned to that index already.
    auto idOf = [&](size_t index) { return TsDbObjectId(db.serial(), m_pending[index].assigned); };
    // Takes a handle as the file wrote it, not the one assigned here, and gives the index of its
    // object. The handles of the six modelled tables are not entered in the map, so an owner that
    // is such a table normally gives kNone, as an unknown handle does.
    auto resolve = [&](TsDbHandle fileHandle) -> size_t {
        if (fileHandle.isNull()) return kNone;
        auto it = byFileHandle.find(fileHandle.value());
        return it == byFileHandle.end() ? kNone : it->second;
    };

    // Tables and the named objects dictionary.
    auto newTable = [&](TsDbSymbolTable* t, TsDbHandle h, const char* name) {
        auto kept = m_tableKept.find(name);
        if (kept != m_tableKept.end()) t->keptGroupsForWrite() = kept->second;
        return db.adopt(t, TsDbObjectId(), h);
    };
    db.m_blockTable = newTable(new TsDbBlockTable(), tableHandles[0], "BLOCK_RECORD");
    db.m_layerTable = newTable(new TsDbLayerTable(), tableHandles[1], "LAYER");
    db.m_linetypeTable = newTable(new TsDbLinetypeTable(), tableHandles[2], "LTYPE");
    db.m_textStyleTable = newTable(new TsDbTextStyleTable(), tableHandles[3], "STYLE");
    db.m_regAppTable = newTable(new TsDbRegAppTable(), tableHandles[4], "APPID");
    db.m_viewportTable = newTable(new TsDbViewportTable(), tableHandles[5], "VPORT");
    // objects() takes the first dictionary of its section as the root. A file without one gets an
    // empty root dictionary here, because named objects need a place to hang from.
    if (m_rootDict == kNone) {
        m_rootDict = add(std::make_unique<TsDbDictionary>());
        // The loop that gave out handles has already run, so an object added from here on gets its
        // handle by hand. back() is the one add() has just appended. Without this step idOf()
        // would build its id from a null handle.
        m_pending.back().assigned = db.allocateHandle();
    }
    db.m_namedObjects = idOf(m_rootDict);
    // The tables every drawing file has, empty when the file lacks them.
    for (const char* name : {"VIEW", "UCS", "DIMSTYLE"}) {
        bool found = false;
        // The cast holds because m_keptTables takes indexes of TsDbKeptTable objects alone, both
        // here and in tables().
        for (size_t t : m_keptTables)
            if (static_cast<TsDbKeptTable*>(m_pending[t].obj.get())->tableName() == name) found = true;
        if (found) continue;
        m_keptTables.push_back(add(std::make_unique<TsDbKeptTable>(name)));
        m_pending.back().assigned = db.allocateHandle();
    }

    // Records the drawing must have.
    auto ensure = [&](Names& names, TsString name, TsDbSymbolTableRecord* rec) {  // by value: add() moves the pendings
        // Takes over rec in either case: it is deleted when the name exists already, and handed to
        // the pendings otherwise. The caller must not use the pointer afterwards.
        if (names.find(name) != kNone) {
            delete rec;
            return;
        }
        rec->m_name = name;
        size_t i = add(std::unique_ptr<TsDbObject>(rec));
        m_pending.back().assigned = db.allocateHandle();
        names.add(rec->m_name, i);
        names.order.push_back(i);
    };
    // These records are also the fallbacks looked up further down, so they must exist before the
    // lookups. They are appended to the order, which puts them behind the records the file
    // defined.
    ensure(m_linetypes, u"ByBlock", new TsDbLinetypeTableRecord());
    ensure(m_linetypes, u"ByLayer", new TsDbLinetypeTableRecord());
    ensure(m_linetypes, u"Continuous", new TsDbLinetypeTableRecord());
    ensure(m_layers, TsDbSymbolUtilities::layerZeroName(), new TsDbLayerTableRecord());
    ensure(m_styles, u"Standard", new TsDbTextStyleTableRecord());
    // Layers that entities name without the file defining them.
    for (size_t i = 0; i < m_pending.size(); ++i)
        if (TsDbEntity::cast(m_pending[i].obj.get()) && !m_pending[i].layer.isEmpty() && m_layers.find(m_pending[i].layer) == kNone)
            ensure(m_layers, m_pending[i].layer, new TsDbLayerTableRecord());
    auto ensureSpace = [&](const TsString& name) {
        size_t found = m_blockRecords.find(name);
        if (found != kNone) return found;
        auto* btr = new TsDbBlockTableRecord();
        btr->m_name = name;
        size_t i = add(std::unique_ptr<TsDbObject>(btr));
        m_pending.back().assigned = db.allocateHandle();
        // Keeps the spaces at the front of the block table when they have to be added. With one
        // block A in the file, model space goes to position 0 and paper space to position 1,
        // giving model, paper, A. If the order is still empty, paper space goes to 0, since
        // inserting at 1 would be past the end.
        size_t at = name == TsDbBlockTableRecord::kModelSpace ? 0 : std::min<size_t>(1, m_blockRecords.order.size());
        m_blockRecords.order.insert(m_blockRecords.order.begin() + static_cast<long>(at), i);
        m_blockRecords.add(btr->m_name, i);
        return i;
    };
    size_t ms = ensureSpace(TsDbBlockTableRecord::kModelSpace);
    size_t ps = ensureSpace(TsDbBlockTableRecord::kPaperSpace);

    // An unknown or empty name gives a null id, and most callers replace it with a default of
    // their own choice.
    auto lookUp = [&](const Names& names, const TsString& name) {
        size_t i = names.find(name);
        return i == kNone ? TsDbObjectId() : idOf(i);
    };
    const TsDbObjectId layer0 = lookUp(m_layers, TsDbSymbolUtilities::layerZeroName());
    const TsDbObjectId byLayer = lookUp(m_linetypes, u"ByLayer");
    const TsDbObjectId continuous = lookUp(m_linetypes, u"Continuous");
    const TsDbObjectId standard = lookUp(m_styles, u"Standard");

    // Everything joins the database; owners are set below.
    for (Pending& p : m_pending) {
        // Ownership passes to the database here and p.obj becomes null. From this point objects
        // must be reached through objOf(), not through the pending, while the other fields of the
        // pending stay in use until the end.
        TsDbObject* obj = p.obj.release();
        db.adopt(obj, TsDbObjectId(), p.assigned);
    }
    auto objOf = [&](size_t index) { return idOf(index).object(); };
    auto addRecords = [&](TsDbObjectId tableId, const Names& names) {
        auto* table = static_cast<TsDbSymbolTable*>(tableId.object());
        // The order list decides the sequence of the records in the table, with the file's records
        // first and the added ones after them, apart from the spaces.
        for (size_t i : names.order) {
            table->appendRecordId(idOf(i));
            objOf(i)->m_ownerId = tableId;
        }
    };
    addRecords(db.m_linetypeTable, m_linetypes);
    addRecords(db.m_layerTable, m_layers);
    addRecords(db.m_textStyleTable, m_styles);
    addRecords(db.m_regAppTable, m_apps);
    addRecords(db.m_blockTable, m_blockRecords);
    addRecords(db.m_viewportTable, m_viewports);
    for (size_t t : m_keptTables) {
        auto* table = static_cast<TsDbKeptTable*>(objOf(t));
        // The followers of a kept table are its records, collected by tables(). A table added
        // above has none and stays empty.
        for (size_t r : m_pending[t].extra().followers) {
            table->m_records.push_back(idOf(r));
            objOf(r)->m_ownerId = idOf(t);
        }
        db.m_keptTables.push_back(idOf(t));
    }
    for (size_t i : m_layers.order) {
        auto* l = static_cast<TsDbLayerTableRecord*>(objOf(i));
        // A layer falls back to Continuous and not to ByLayer, because ByLayer on a layer would
        // refer to itself.
        TsDbObjectId lt = lookUp(m_linetypes, m_pending[i].extra().linetype);
        l->m_linetype = lt.isNull() ? continuous : lt;
    }

    // Entities into their blocks, with the records they name.
    auto properties = [&](TsDbEntity* ent, const Pending& p) {
        // An entity whose names are not found goes to layer zero and takes the linetype of its
        // layer. The same function serves attributes, vertices and sequence ends, so they get the
        // same defaults as the entity they follow.
        TsDbObjectId l = lookUp(m_layers, p.layer);
        ent->m_layer = l.isNull() ? layer0 : l;
        TsDbObjectId lt = lookUp(m_linetypes, p.extra().linetype);
        ent->m_linetype = lt.isNull() ? byLayer : lt;
        if (auto* t = TsDbText::cast(ent)) {
            TsDbObjectId st = lookUp(m_styles, p.extra().style);
            t->m_style = st.isNull() ? standard : st;
        } else if (auto* m = TsDbMText::cast(ent)) {
            TsDbObjectId st = lookUp(m_styles, p.extra().style);
            m->m_style = st.isNull() ? standard : st;
        }
    };
    // Puts the listed entities into one block record in file order. Followers are owned by their
    // entity and not by the block, so they do not appear in the block's own list.
    auto placeEntities = [&](size_t record, const std::vector<size_t>& list) {
        auto* btr = static_cast<TsDbBlockTableRecord*>(objOf(record));
        TsDbObjectId blockId = idOf(record);
        for (size_t e : list) {
            auto* ent = static_cast<TsDbEntity*>(objOf(e));
            Pending& p = m_pending[e];
            if (TsDbSequenceEnd::cast(ent)) {
                ent->m_erased = true;  // a stray end
                continue;
            }
            ent->m_ownerId = blockId;
            properties(ent, p);
            btr->m_entities.push_back(idOf(e));
            auto* ref = TsDbBlockReference::cast(ent);
            auto* kept = TsDbKeptEntity::cast(ent);
            // Needs the block records to be complete, which is why undefined names were given
            // empty blocks at the start.
            if (ref) ref->m_block = lookUp(m_blockRecords, p.extra().block);
            for (size_t a : p.extra().followers) {
                auto* follower = static_cast<TsDbEntity*>(objOf(a));
                follower->m_ownerId = idOf(e);
                properties(follower, m_pending[a]);
                if (ref) ref->m_attributes.push_back(idOf(a));
                else if (kept) kept->m_followers.push_back(idOf(a));
            }
            if (p.extra().seqEnd != kNone) {
                auto* se = static_cast<TsDbEntity*>(objOf(p.extra().seqEnd));
                // A sequence end is linked just when there is something for it to end and an owner
                // that can hold it. Otherwise it is marked erased, since it has joined the
                // database and cannot simply be left out.
                if (!p.extra().followers.empty() && (ref || kept)) {
                    se->m_ownerId = idOf(e);
                    properties(se, m_pending[p.extra().seqEnd]);
                    if (ref) ref->m_seqEnd = idOf(p.extra().seqEnd);
                    else kept->m_seqEnd = idOf(p.extra().seqEnd);
                } else {
                    se->m_erased = true;  // an end without attributes
                }
            }
        }
    };
    // A space can also have a BLOCK of its own. Its entities from there are placed first, and
    // those of the entities section follow in the same record.
    for (const BlockDef& b : m_blocks) placeEntities(b.record, b.entities);
    placeEntities(ms, m_modelEntities.entities);
    placeEntities(ps, m_paperEntities.entities);
    // A dimension names the block of its picture by name.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        auto* dim = TsDbKeptEntity::cast(objOf(i));
        // Dimensions are kept and not modelled, so the block name has to be found among their kept
        // groups. One without kept groups has no name to link.
        if (!dim || dim->dxfName() != "DIMENSION" || !dim->m_kept.get()) continue;
        for (TsDbKeptPart& part : dim->m_kept.get()->parts)
            if (part.marker == "AcDbDimension" || part.marker.empty())
                for (TsDbKeptGroup& g : part.groups)
                    if (g.code == 2) {
                        // Block names are compared as database strings, so the kept text is
                        // converted first. When no record matches, the group stays unnamed and its
                        // text remains as read.
                        g.ref = lookUp(m_blockRecords, tsPalPathFromNative(g.value));
                        g.named = !g.ref.isNull();
                    }
    }

    // Dictionaries, extension dictionaries, draw order, pointers and owners of the other objects.
    objOf(m_rootDict)->m_ownerId = TsDbObjectId();
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending& p = m_pending[i];
        TsDbObject* obj = objOf(i);
        if (auto* dict = TsDbDictionary::cast(obj)) {
            for (auto& [key, h] : p.extra().entries) {
                size_t target = resolve(h);
                // An entry that leads nowhere, to the dictionary itself or back to the root is
                // left out; the last two would make a loop of owners.
                if (target == kNone || target == i || target == m_rootDict) continue;
                TsDbObject* child = objOf(target);
                // These kinds are owned by a block or a table, and an entry here would take them
                // away from that owner.
                if (TsDbEntity::cast(child) || TsDbSymbolTableRecord::cast(child) || TsDbSymbolTable::cast(child)) continue;
                dict->m_entries[key] = idOf(target);
                // An object may be listed in several dictionaries. The entry is made in each, but
                // the owner changes just where the object names this dictionary as its owner, or
                // names none.
                if (m_pending[target].ownerHandle.isNull() || resolve(m_pending[target].ownerHandle) == i)
                    child->m_ownerId = idOf(i);
            }
        }
        if (!p.extDict.isNull()) {
            size_t d = resolve(p.extDict);
            // The handle must lead to a dictionary other than the object itself. The owner is set
            // in both directions here: the object knows its dictionary and the dictionary its
            // object.
            if (d != kNone && d != i && TsDbDictionary::cast(objOf(d))) {
                obj->m_extDict = idOf(d);
                objOf(d)->m_ownerId = idOf(i);
            }
        }
        if (auto* st = TsDbSortentsTable::cast(obj)) {
            size_t b = resolve(p.extra().sortBlock);
            st->m_block = b == kNone ? TsDbObjectId() : idOf(b);
            for (auto& [ent, key] : p.extra().sortPairs) {
                size_t e = resolve(ent);
                // A pair whose entity is unknown is dropped. An unknown sort key is not a reason
                // to drop it: the pair keeps the key's handle with a null id.
                if (e == kNone) continue;
                size_t k = resolve(key);
                st->m_entries.push_back({idOf(e), k == kNone ? TsDbObjectId() : idOf(k), key});
            }
        }
        if (auto* xr = TsDbXrecord::cast(obj))
            for (auto& [pos, h] : p.extra().pointerValues) {
                size_t t = resolve(h);
                // The value keeps its group code and changes from a handle to an id. An unresolved
                // one stays as it was read.
                if (t != kNone) xr->m_data[pos] = TsDbTypedValue::objectId(xr->m_data[pos].code(), idOf(t));
            }
        // Each slot is the address of an id field, noted while the object was being read and
        // written through now. It must still be valid here, so it must not point into a container
        // that has grown since.
        for (auto& [slot, h] : p.extra().pointers) {
            size_t t = resolve(h);
            if (t != kNone) *slot = idOf(t);
        }
        // Groups kept with the object keep naming their objects.
        if (TsDbKeptGroups* kept = obj->m_kept.get()) {
            auto link = [&](TsDbKeptGroup& g) {
                TsDbHandle h;
                // Kept values are plain text, so a value that does not parse as a handle is passed
                // over instead of failing the file as handle() would.
                if (!tsdbKeptGroupNamesObject(g.code) || !TsDbHandle::parse(g.value, h)) return;
                size_t t = resolve(h);
                if (t != kNone) {
                    g.ref = idOf(t);
                    g.named = true;
                }
            };
            for (TsDbKeptPart& part : kept->parts)
                for (TsDbKeptGroup& g : part.groups) link(g);
            for (TsDbKeptGroup& g : kept->reactors) link(g);
        }
        // Objects of the objects section the host does not model keep the owner the file names.
        if (TsDbKeptObject::cast(obj) && obj->m_ownerId.isNull() && !static_cast<TsDbKeptObject*>(obj)->isRecord()) {
            size_t o = resolve(p.ownerHandle);
            if (o != kNone && o != i) obj->m_ownerId = idOf(o);
        }
    }
    // Has to follow placeEntities(), which fills the entity lists and the block ids of the
    // references that this check walks.
    checkNesting(m_blockRecords.order);

    // Header values, with the host's properties of the drawing.
    db.m_header.insbase = m_insbase;
    db.m_header.insunits = static_cast<TsDb::UnitsValue>(m_insunits);
    TsDbObjectId clayer = lookUp(m_layers, m_clayer);
    db.m_header.clayer = clayer.isNull() ? layer0 : clayer;
    db.m_header.thumbnail = m_thumbnail;
    db.m_header.file = m_file;
    // Host data is filed under the index of the object that carried it, and the drawing's own
    // properties sit on the root dictionary.
    auto host = m_hostData.find(m_rootDict);
    if (host != m_hostData.end()) {
        // The subscript creates an empty string for a key that is not there, so an absent title
        // reads as empty and an absent AnnotativeDwg as false.
        auto& h = host->second;
        db.m_header.annotativeDwg = h["AnnotativeDwg"] == "1";
        db.m_header.summary.title = TsString(h["Title"]);
        db.m_header.summary.subject = TsString(h["Subject"]);
        db.m_header.summary.author = TsString(h["Author"]);
        db.m_header.summary.keywords = TsString(h["Keywords"]);
        db.m_header.summary.comments = TsString(h["Comments"]);
    }
}

// A block that holds itself would be drawn for ever, and one nested too deep would exhaust whoever
// walks it: both are faults of the file.
void TsDbDxfReader::checkNesting(const std::vector<size_t>& records) {
    // kNew must stay first, with the value 0, because state[...] creates an unseen block's entry
    // as 0.
    enum { kNew, kActive, kDone };
    std::unordered_map<TsDbObjectId, int> state;
    for (size_t r : records) {
        TsDbObjectId start(m_db.serial(), m_pending[r].assigned);
        if (state[start] != kNew) continue;
        // Walks depth first with a stack of its own instead of recursion, so a deeply nested file
        // cannot exhaust the call stack. Each entry holds a block and the position of the next
        // entity to look at.
        std::vector<std::pair<TsDbObjectId, size_t>> stack{{start, 0}};
        state[start] = kActive;
        while (!stack.empty()) {
            auto& [block, pos] = stack.back();
            auto* btr = static_cast<TsDbBlockTableRecord*>(block.object());
            if (pos >= btr->m_entities.size()) {
                // Has to come before pop_back(), because block refers into the entry that is
                // removed.
                state[block] = kDone;
                stack.pop_back();
                continue;
            }
            // The position is advanced in the stack entry itself, so the walk goes on after this
            // reference when the nested block is finished.
            auto* ref = TsDbBlockReference::cast(btr->m_entities[pos++].object());
            if (!ref || ref->m_erased) continue;
            TsDbObjectId target = ref->m_block;
            int st = state[target];
            // Active means the block lies on the path being walked, so reaching it again closes a
            // circle. If A inserts B twice, the second reference finds B done, which is allowed
            // and needs no second walk.
            if (st == kActive) {
                auto* t = static_cast<TsDbBlockTableRecord*>(target.object());
                throw ReadFault{"the block \"" + t->getName().toUtf8() + "\" contains itself"};
            }
            if (st == kNew) {
                // The stack counts the starting block too. With a limit of 3 it may grow to four
                // entries, the start and three levels below it, and the next new block fails.
                if (stack.size() > static_cast<size_t>(kTsDbMaxBlockNesting))
                    throw ReadFault{"blocks are nested deeper than " + std::to_string(kTsDbMaxBlockNesting) + " levels"};
                state[target] = kActive;
                // The push may move the stack's entries, so block and pos must not be used after
                // it in this round.
                stack.push_back({target, 0});
            }
        }
    }
}
