/*
 * Implements entity names and selection sets over the working database, with the filter that
 * decides which entities a set accepts. A name is two integers: an object id or a set number, then
 * a tag that tells the two kinds apart. tsedSSGet gathers ids by mode, drops those that fail the
 * filter and stores the rest in the shared State under a new number; the other set functions find
 * them by that number until tsedSSFree. The pick-first selection and the highlight counters live
 * in the same State.
 */
#include "host/ed/selset.h"

#include "host/ap/cmdinput.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/hatch.h"
#include "host/db/kept.h"
#include "host/db/text.h"
#include "host/ed/hostcommands.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/rx/sysvar.h"

#include <algorithm>
#include <map>

namespace {

// Second halves of the names, so that an entity name is never taken for a set and back.
constexpr std::int64_t kEntityTag = 0x454E54;
constexpr std::int64_t kSetTag = 0x53534554;

// What tsedSSGet stores in ERRNO. It resets the value on entry, so an error left by an earlier
// call does not linger; a cancelled selection returns without storing one.
constexpr int kErrnoNone = 0;
constexpr int kErrnoBadMode = 3;
constexpr int kErrnoNothingFound = 7;
constexpr int kErrnoEmptyAnswer = 52;

// Sets are keyed by the first half of their name. nextSet only grows, so the name of a freed set
// finds nothing instead of reaching a newer set.
struct State {
    std::map<std::int64_t, TsDbObjectIdArray> sets;
    std::int64_t nextSet = 1;
    TsDbObjectIdArray pickFirst;
    TsEdHighlightCounters counters;
};

State& state() {
    static auto* s = new State();
    return *s;
}

void setErrno(int value) { tsedSetVar(u"ERRNO", TsVarValue::ofShort(value)); }

// Null for an entity name or a freed set. The pointer leads into the map: it stays good while
// other sets are added or freed, until this set itself is erased.
TsDbObjectIdArray* findSet(const TsDsName& name) {
    if (name.v[1] != kSetTag) return nullptr;
    auto it = state().sets.find(name.v[0]);
    return it == state().sets.end() ? nullptr : &it->second;
}

// An empty array still makes a set with a name of its own, which has to be freed like the rest.
TsDsName makeSet(TsDbObjectIdArray ids) {
    State& s = state();
    TsDsName name;
    name.v[0] = s.nextSet++;
    name.v[1] = kSetTag;
    s.sets[name.v[0]] = std::move(ids);
    return name;
}

// ---- what the filter sees of an entity ----

}  // namespace

// Gives the name that group 0 carries and filters compare. The order of the casts matters where
// one class derives from another. Null or a class not listed here gives an empty text, which a
// filter item "*" still matches.
TsString tsdbEntityTypeName(const TsDbEntity* e) {
    if (!e) return TsString();
    if (auto* kept = TsDbKeptEntity::cast(e)) return TsString::fromUtf8(kept->dxfName());
    if (TsDbHatch::cast(e)) return u"HATCH";
    // Most derived classes first: an attribute definition is a text too.
    if (TsDbAttributeDefinition::cast(e)) return u"ATTDEF";
    if (TsDbAttribute::cast(e)) return u"ATTRIB";
    if (TsDbBlockReference::cast(e)) return u"INSERT";
    if (TsDbText::cast(e)) return u"TEXT";
    if (TsDbMText::cast(e)) return u"MTEXT";
    if (TsDbLine::cast(e)) return u"LINE";
    if (TsDbCircle::cast(e)) return u"CIRCLE";
    if (TsDbArc::cast(e)) return u"ARC";
    if (TsDbEllipse::cast(e)) return u"ELLIPSE";
    if (TsDbPoint::cast(e)) return u"POINT";
    if (TsDbSolid::cast(e)) return u"SOLID";
    if (TsDbPolyline::cast(e)) return u"LWPOLYLINE";
    if (TsDb2dPolyline::cast(e) || TsDb3dPolyline::cast(e)) return u"POLYLINE";
    if (TsDbSpline::cast(e)) return u"SPLINE";
    return TsString();
}

namespace {

TsString entityType(const TsDbEntity* e) { return tsdbEntityTypeName(e); }

// Any layout other than model space counts as paper space. An entity inside an ordinary block
// definition, or one whose owner is not a block record, gives false.
bool inPaperSpace(const TsDbEntity* e) {
    auto* owner = TsDbBlockTableRecord::cast(e->ownerId().object());
    return owner && owner->isLayout() && owner->getName().compareNoCase(TsDbBlockTableRecord::kModelSpace) != 0;
}

// Items are whole names without regard to case, and blanks around them are dropped: "LINE, ARC"
// matches ARC. The star works as an item by itself; "A*" is compared letter by letter.
bool matchesList(const TsString& value, const TsString& list) {
    for (const TsString& item : list.split(u','))
        if (item.trimmed() == u"*" || item.trimmed().equalsNoCase(value)) return true;
    return false;
}

bool matchesGroup(const TsDbEntity* e, const TsResbuf* rb) {
    switch (rb->restype) {
        case 0: return matchesList(entityType(e), rb->rstring);
        case 2: {
            auto* ref = TsDbBlockReference::cast(e);
            auto* btr = ref ? TsDbBlockTableRecord::cast(ref->blockTableRecord().object()) : nullptr;
            // Anything but a block reference fails a name filter, even one of "*".
            return btr && matchesList(btr->getName(), rb->rstring);
        }
        case 8: return matchesList(e->layer(), rb->rstring);
        case 66: {
            auto* ref = TsDbBlockReference::cast(e);
            bool follow = ref && std::any_of(ref->attributeIds().begin(), ref->attributeIds().end(),
                                             [](TsDbObjectId id) { return id.isAlive(); });
            // Entities that are not block references count as 0, as do references with no live
            // attribute, so a filter of 66 with 0 lets a line through.
            return (follow ? 1 : 0) == rb->rint;
        }
        case 67: return (inPaperSpace(e) ? 1 : 0) == rb->rint;
        default: return false;  // a group the entity does not carry
    }
}

// Evaluates the filter items from rb up to the closing operator of the group (or the end).
// mode: "AND", "OR", "XOR" or "NOT"; rb moves past what it read.
bool evalGroup(const TsDbEntity* e, const TsResbuf*& rb, const TsString& mode) {
    // All items are evaluated even once the outcome is settled, because a nested group has to be
    // read to its end to leave rb at the right place.
    std::vector<bool> results;
    while (rb) {
        if (rb->restype == -4) {
            const TsString op = rb->rstring.toUpper();
            if (op.endsWith(u">")) {  // the group ends
                rb = rb->rbnext;
                break;
            }
            // Steps past the opening operator before the nested call, which moves rb behind the
            // closing one. For "<OR", 0 LINE, 0 CIRCLE, "OR>" and a line, the nested call runs in
            // mode "OR", collects true and false, and adds a single true here.
            rb = rb->rbnext;
            if (op == u"<AND" || op == u"<OR" || op == u"<XOR" || op == u"<NOT")
                results.push_back(evalGroup(e, rb, op.mid(1)));
            continue;
        }
        results.push_back(matchesGroup(e, rb));
        rb = rb->rbnext;
    }
    if (mode == u"OR") return std::find(results.begin(), results.end(), true) != results.end();
    // Exactly one item must hold, so three true items give false.
    if (mode == u"XOR") return std::count(results.begin(), results.end(), true) == 1;
    // Looks at the first item alone; an empty group passes.
    if (mode == u"NOT") return results.empty() || !results.front();
    // No item may be false, so an empty AND group passes, while an empty OR or XOR group fails.
    return std::find(results.begin(), results.end(), false) == results.end();
}

bool passes(TsDbObjectId id, const TsResbuf* filter) {
    auto* e = TsDbEntity::cast(id.object());
    if (!e || e->isErased()) return false;
    if (!filter) return true;
    const TsResbuf* rb = filter;
    // evalGroup returns early at a closing operator that nothing opened, so the loop carries on
    // with the rest of the chain. The call stands left of && because it is what advances rb:
    // skipped after a first failure, the loop would not end.
    bool ok = true;
    while (rb) ok = evalGroup(e, rb, u"AND") && ok;
    return ok;
}

// Keeps the order of what remains. With a null filter it still drops ids whose entity is erased or
// gone.
void keepPassing(TsDbObjectIdArray& ids, const TsResbuf* filter) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](TsDbObjectId id) { return !passes(id, filter); }), ids.end());
}

// Every live entity of the drawing's layouts, in block-table then drawing order.
TsDbObjectIdArray allEntities(TsDbDatabase* db) {
    TsDbObjectIdArray ids;
    auto* table = db ? TsDbBlockTable::cast(db->blockTableId().object()) : nullptr;
    if (!table) return ids;
    for (TsDbObjectId recordId : table->recordIds()) {
        auto* btr = TsDbBlockTableRecord::cast(recordId.object());
        // Entities inside ordinary block definitions are left out, so neither mode "X" nor
        // tsdbEntNext reaches them.
        if (!btr || btr->isErased() || !btr->isLayout()) continue;
        for (TsDbObjectId id : btr->entityIds())
            if (id.isAlive()) ids.push_back(id);
    }
    return ids;
}

// One answer of a single selection: "L", "ALL" or a handle of the current space.
bool onLockedLayer(TsDbObjectId id) {
    // An id without an entity or a layer record counts as not locked and so stays in the
    // selection.
    auto* e = TsDbEntity::cast(id.object());
    auto* layer = e ? TsDbLayerTableRecord::cast(e->layerId().object()) : nullptr;
    return layer && layer->isLocked();
}

// Reads one answer and adds what it names to ids. An empty answer and one that finds nothing both
// return Normal with nothing added, so emptyAnswer tells them apart for the ERRNO value of
// tsedSSGet.
int selectOnce(TsDbObjectIdArray& ids, bool& emptyAnswer, const TsString& prompt) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    auto* space = db ? TsDbBlockTableRecord::cast(TsApInput::currentSpace(db).object()) : nullptr;
    if (!space) return TsRt::Error;
    TsString text;
    int rc = tsedGetString(0, prompt, text);
    if (rc != TsRt::Normal) return rc;
    text = text.trimmed();
    emptyAnswer = text.isEmpty();
    if (emptyAnswer) return TsRt::Normal;
    if (text.equalsNoCase(u"L") || text.equalsNoCase(u"LAST")) {
        const TsDbObjectIdArray& all = space->entityIds();
        // Searches backwards in drawing order within the current space, passing over erased
        // entities. tsdbEntLast differs: it takes the highest handle over all layouts.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->isAlive()) {
                ids.push_back(*it);
                break;
            }
    } else if (text.equalsNoCase(u"ALL")) {
        for (TsDbObjectId id : space->entityIds())
            if (id.isAlive()) ids.push_back(id);
    } else {
        TsDbHandle handle;
        TsDbObjectId id;
        // "#2A" and "2A" name the same handle. Reading text[0] needs the return for an empty
        // answer above.
        if (TsDbHandle::parse((text[0] == u'#' ? text.mid(1) : text).toUtf8(), handle)) id = db->getObjectId(handle);
        // The handle is looked up in the whole database, so an entity of another space or inside a
        // block has to be turned away here.
        if (id.isAlive() && id.object()->ownerId() == space->objectId()) ids.push_back(id);
    }
    tsutPrintf(u"\n%d found", static_cast<int>(ids.size()));
    return TsRt::Normal;
}

}  // namespace

// ---- entity names ----

int tsdbEntNext(const TsDsName* entity, TsDsName& next) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    bool hasAfter = false;
    TsDbHandle after;
    if (entity) {
        // An erased entity still names its place.
        if (entity->v[1] != kEntityTag) return TsRt::Error;
        TsDbObjectId id = TsDbObjectId::fromOldId(entity->v[0]);
        // Handles order entities within one database, so a name from another one has no place in
        // this walk.
        if (!id.isValid() || id.database() != db) return TsRt::Error;
        after = id.handle();
        hasAfter = true;
    }
    TsDbObjectIdArray all = allEntities(db);
    // Finds the smallest handle above the given one: after 2A, with 30 and 2C in the drawing, it
    // is 2C. Each call scans all entities, so the cost of a full walk grows with the square of
    // their number. best points into all, which must not change meanwhile.
    const TsDbObjectId* best = nullptr;
    for (const TsDbObjectId& id : all)
        if ((!hasAfter || after < id.handle()) && (!best || id.handle() < best->handle())) best = &id;
    if (!best) return TsRt::Error;
    return tsdbGetTsDsName(next, *best) == Tsro::eOk ? TsRt::Normal : TsRt::Error;
}

// Describes an entity as a new chain, which the caller frees with tsutRelRb. Null for a name that
// does not lead to an entity, and for an erased one.
TsResbuf* tsdbEntGet(const TsDsName& entity) {
    TsDbObjectId id;
    if (tsdbGetObjectId(id, entity) != Tsro::eOk) return nullptr;
    auto* e = TsDbEntity::cast(id.object());
    if (!e || e->isErased()) return nullptr;
    TsResbuf* head = nullptr;
    TsResbuf** tail = &head;
    // Appends a buffer and returns it for the caller to fill, so the order of the calls below is
    // the order of the chain.
    auto add = [&](int code) {
        *tail = tsutNewRb(code);
        TsResbuf* rb = *tail;
        tail = &rb->rbnext;
        return rb;
    };
    add(-1)->rlname = entity;
    add(0)->rstring = tsdbEntityTypeName(e);
    add(5)->rstring = TsString(id.handle().hex());
    if (inPaperSpace(e)) add(67)->rint = 1;
    add(8)->rstring = e->layer();
    const TsString linetype = e->linetype();
    // Properties at their default are left out: a reader has to take a missing linetype, colour or
    // line weight group as BYLAYER.
    if (!linetype.isEmpty() && !linetype.equalsNoCase(u"BYLAYER")) add(6)->rstring = linetype;
    if (e->colorIndex() != TsDbColor::kByLayer) add(62)->rint = e->colorIndex();
    if (e->trueColor() >= 0) add(420)->rint = e->trueColor();
    if (!e->colorBookName().isEmpty()) add(430)->rstring = e->colorBookName();
    if (e->lineWeight() != TsDbLineWeight::kByLayer) add(370)->rint = e->lineWeight();
    if (auto* ref = TsDbBlockReference::cast(e)) {
        auto* btr = TsDbBlockTableRecord::cast(ref->blockTableRecord().object());
        const bool follow = std::any_of(ref->attributeIds().begin(), ref->attributeIds().end(),
                                        [](TsDbObjectId a) { return a.isAlive(); });
        if (follow) add(66)->rint = 1;
        // The group is written even when the block record cannot be found; the name is then empty.
        add(2)->rstring = btr ? btr->getName() : TsString();
        add(10)->rpoint = ref->position();
        add(41)->rreal = ref->scaleFactors().sx;
        add(42)->rreal = ref->scaleFactors().sy;
        add(43)->rreal = ref->scaleFactors().sz;
        // The entity keeps radians and the chain carries degrees: pi/2 comes out as 90.
        add(50)->rreal = ref->rotation() * 180.0 / 3.14159265358979323846;
        add(70)->rint = ref->columnCount();
        add(71)->rint = ref->rowCount();
        add(44)->rreal = ref->columnSpacing();
        add(45)->rreal = ref->rowSpacing();
    }
    return head;
}

int tsdbEntLast(TsDsName& entity) {
    TsDbObjectIdArray all = allEntities(tsdbWorkingDatabase());
    // Returning here also keeps max_element from yielding the end iterator, which is dereferenced
    // below.
    if (all.empty()) return TsRt::Error;
    auto last = std::max_element(all.begin(), all.end(),
                                 [](TsDbObjectId a, TsDbObjectId b) { return a.handle() < b.handle(); });
    return tsdbGetTsDsName(entity, *last) == Tsro::eOk ? TsRt::Normal : TsRt::Error;
}

// Turns a name back into an id and refuses set names and ids that do not lead to an entity. The
// caller's id is written on success alone.
Tsro::ErrorStatus tsdbGetObjectId(TsDbObjectId& id, const TsDsName& entity) {
    if (entity.v[1] != kEntityTag) return Tsro::eInvalidInput;
    TsDbObjectId found = TsDbObjectId::fromOldId(entity.v[0]);
    if (!TsDbEntity::cast(found.object())) return Tsro::eInvalidInput;
    id = found;
    return Tsro::eOk;
}

// The reverse of tsdbGetObjectId, but without its test for an entity: a valid id of another kind
// of object gets a name that tsdbGetObjectId then refuses.
Tsro::ErrorStatus tsdbGetTsDsName(TsDsName& entity, TsDbObjectId id) {
    if (id.isNull()) return Tsro::eNullObjectId;
    if (!id.isValid()) return Tsro::eInvalidInput;
    entity.v[0] = id.asOldId();
    entity.v[1] = kEntityTag;
    return Tsro::eOk;
}

// ---- selection sets ----

int tsedSSGet(const TsString& modeIn, const TsResbuf* filter, TsDsName& selectionSet) {
    return tsedSSGet(modeIn, nullptr, filter, selectionSet);
}

int tsedSSGet(const TsString& modeIn, const TsString* prompts, const TsResbuf* filter, TsDsName& selectionSet) {
    TsString mode = modeIn;
    while (!mode.isEmpty() && mode[0] == u'_') mode = mode.mid(1);
    mode = mode.toUpper();
    setErrno(kErrnoNone);
    // Colon modes combine: ":S" one answer, ":L" locked layers left out, ":$" the caller's prompt.
    bool single = false, lockedOut = false, prompted = false, colon = mode.startsWith(u":");
    if (colon) {
        // ":S:L" splits into S and L and sets both flags. An unknown part fails before the user is
        // asked anything, and "$" without prompts falls back to the usual prompt.
        for (const TsString& part : mode.mid(1).split(u':')) {
            if (part == u"S") single = true;
            else if (part == u"L") lockedOut = true;
            else if (part == u"$") prompted = prompts != nullptr;
            else {
                setErrno(kErrnoBadMode);
                return TsRt::Error;
            }
        }
    }
    const TsString prompt = prompted ? u"\n" + prompts[0] : TsString(u"\nSelect objects: ");
    TsDbObjectIdArray ids;
    bool emptyAnswer = false;
    // Colon modes without S take the full selection of many answers, the same as no mode at all.
    if (mode.isEmpty() || (colon && !single)) {
        int rc = TsApInput::selectObjects(prompt, ids);
        if (rc != TsRt::Normal) return rc;
        emptyAnswer = ids.empty();
    } else if (single) {
        int rc = selectOnce(ids, emptyAnswer, prompt);
        if (rc != TsRt::Normal) return rc;
    } else if (mode == u"I") {
        // Works on a copy, so filtering below leaves the pick-first selection whole.
        ids = state().pickFirst;
    } else if (mode == u"X") {
        ids = allEntities(tsdbWorkingDatabase());
    } else {
        setErrno(kErrnoBadMode);
        return TsRt::Error;
    }
    keepPassing(ids, filter);
    if (lockedOut) std::erase_if(ids, onLockedLayer);
    if (ids.empty()) {
        // 52 tells that the user answered with nothing; 7 tells that nothing was found or that the
        // filter or locked layers left nothing. Either way no set is made and the caller's name
        // stays as it was.
        setErrno(emptyAnswer ? kErrnoEmptyAnswer : kErrnoNothingFound);
        return TsRt::Error;
    }
    setErrno(kErrnoNone);
    selectionSet = makeSet(std::move(ids));
    return TsRt::Normal;
}

int tsedSSLength(const TsDsName& selectionSet, int& length) {
    TsDbObjectIdArray* set = findSet(selectionSet);
    if (!set) return TsRt::Error;
    // Stored sets are not pruned, so entities erased since the set was made still count.
    length = static_cast<int>(set->size());
    return TsRt::Normal;
}

int tsedSSName(const TsDsName& selectionSet, int index, TsDsName& entity) {
    TsDbObjectIdArray* set = findSet(selectionSet);
    // Indexes start at 0, and the range is tested before the subscript below relies on it.
    if (!set || index < 0 || index >= static_cast<int>(set->size())) return TsRt::Error;
    return tsdbGetTsDsName(entity, (*set)[index]) == Tsro::eOk ? TsRt::Normal : TsRt::Error;
}

// Without a set it makes a new one, holding the entity or empty when that is null too. With a set
// it adds in place and result is the same name; an entity already there is not added twice. A bad
// entity name fails before a set is made, so none is left behind.
int tsedSSAdd(const TsDsName* entity, const TsDsName* selectionSet, TsDsName& result) {
    TsDbObjectId id;
    if (entity && tsdbGetObjectId(id, *entity) != Tsro::eOk) return TsRt::Error;
    if (!selectionSet) {
        result = makeSet(entity ? TsDbObjectIdArray{id} : TsDbObjectIdArray());
        return TsRt::Normal;
    }
    TsDbObjectIdArray* set = findSet(*selectionSet);
    if (!set) return TsRt::Error;
    if (entity && std::find(set->begin(), set->end(), id) == set->end()) set->push_back(id);
    result = *selectionSet;
    return TsRt::Normal;
}

int tsedSSDel(const TsDsName& entity, const TsDsName& selectionSet) {
    TsDbObjectIdArray* set = findSet(selectionSet);
    // Rebuilt straight from the name, without the test of tsdbGetObjectId that it leads to an
    // entity. It is not used until the tag below has been checked.
    TsDbObjectId id = TsDbObjectId::fromOldId(entity.v[0]);
    if (!set || entity.v[1] != kEntityTag) return TsRt::Error;
    auto it = std::find(set->begin(), set->end(), id);
    if (it == set->end()) return TsRt::Error;
    // Later members move down by one, so a caller that deletes while walking by index should go
    // from the end.
    set->erase(it);
    return TsRt::Normal;
}

// Forgets the set and leaves its entities alone. Freeing the same name twice gives an error the
// second time.
int tsedSSFree(const TsDsName& selectionSet) {
    if (!findSet(selectionSet)) return TsRt::Error;
    state().sets.erase(selectionSet.v[0]);
    return TsRt::Normal;
}

// Sets made and not yet freed, empty ones included.
int tsedSSOpenCount() { return static_cast<int>(state().sets.size()); }

// Makes a new set on each call, even an empty one, and the caller has to free it. Erased entities
// are dropped from the copy but stay in the stored selection.
int tsedSSGetFirst(TsDsName& picked) {
    TsDbObjectIdArray ids = state().pickFirst;
    keepPassing(ids, nullptr);
    picked = makeSet(std::move(ids));
    return TsRt::Normal;
}

// Copies the members, so later changes to the set, or freeing it, do not touch the selection. Null
// clears it; an unknown set leaves it as it was.
int tsedSSSetFirst(const TsDsName* picked) {
    if (!picked) {
        state().pickFirst.clear();
        return TsRt::Normal;
    }
    TsDbObjectIdArray* set = findSet(*picked);
    if (!set) return TsRt::Error;
    state().pickFirst = *set;
    return TsRt::Normal;
}

// ---- highlighting ----

int tsedRedraw(const TsDsName* name, int mode) {
    // Nothing is drawn; the request is only counted. Null or an entity name counts as one and a
    // set as its size, so a set of five in mode 3 adds 5 to highlighted. The name of a freed set
    // is an error.
    long count = 1;
    if (name) {
        if (TsDbObjectIdArray* set = findSet(*name)) count = static_cast<long>(set->size());
        else if (name->v[1] != kEntityTag) return TsRt::Error;
    }
    TsEdHighlightCounters& c = state().counters;
    if (mode == 3) c.highlighted += count;
    else if (mode == 4) c.unhighlighted += count;
    else if (mode == 1 || mode == 2) c.redrawn += count;
    else return TsRt::Error;
    return TsRt::Normal;
}

TsEdHighlightCounters& tsedHighlightCounters() { return state().counters; }

// Objects selected before a command: they become the pick-first set of the next one.
TS_HOST_COMMAND(SELECT) {
    TsDbObjectIdArray ids;
    if (TsApInput::selectObjects(u"\nSelect objects: ", ids) != TsRt::Normal) return;
    // A cancelled selection returns above and keeps the earlier pick-first selection, while a
    // completed one replaces it, even with nothing.
    state().pickFirst = ids;
}

int tsedGraphScr() {
    // The request is counted and has no other effect.
    ++state().counters.graphicsScreen;
    return TsRt::Normal;
}
