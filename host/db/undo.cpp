/*
 * Records changes in one flat list of entries and undoes them by walking an index range of it
 * backwards. Groups and closed steps are indexes into that list, so removing entries means
 * shifting the indexes behind them. The epoch, raised at group boundaries and after a range is
 * undone, tells what is already saved: an object or header stamped with the current epoch is not
 * saved again.
 */
#include "host/db/undo.h"

#include "host/db/object.h"

TsDbUndoJournal::~TsDbUndoJournal() = default;

void TsDbUndoJournal::clear() {
    m_entries.clear();
    m_steps.clear();
    m_open.clear();
    m_pendingStart = 0;
    // Stamps from before the clear must stop matching, or the next change to those objects would
    // go unrecorded.
    bumpEpoch();
}

void TsDbUndoJournal::closePendingStep() {
    if (!m_open.empty()) return;
    if (m_entries.size() > m_pendingStart) m_steps.push_back({m_pendingStart, m_entries.size()});
    m_pendingStart = m_entries.size();
}

void TsDbUndoJournal::beginGroup() {
    // Loose changes made before an outermost group become a step of their own, so they are not
    // undone together with the group.
    if (m_open.empty()) closePendingStep();
    m_open.push_back(m_entries.size());
    bumpEpoch();
}

void TsDbUndoJournal::endGroup() {
    if (m_open.empty()) return;
    size_t start = m_open.back();
    m_open.pop_back();
    // An inner group leaves no step; its entries stay in the list as part of the enclosing group.
    if (m_open.empty()) {
        if (m_entries.size() > start) m_steps.push_back({start, m_entries.size()});
        m_pendingStart = m_entries.size();
    }
    bumpEpoch();
}

size_t TsDbUndoJournal::stepCount() const {
    size_t n = m_steps.size();
    // Loose changes count as one step, since undoSteps closes them into one first.
    if (m_open.empty() && m_entries.size() > m_pendingStart) ++n;
    return n;
}

void TsDbUndoJournal::recordAppend(TsDbObject* obj) {
    if (m_undoing) return;
    Entry e;
    e.kind = Kind::Append;
    e.handle = obj->handle();
    m_entries.push_back(std::move(e));
    // Changes to an object appended in this epoch need no saved state: the undo removes it.
    obj->m_journalEpoch = m_epoch;
}

void TsDbUndoJournal::recordModify(TsDbObject* obj) {
    // One saved state per epoch is enough, because undo goes back to the oldest one. An inner
    // group has a new epoch and so saves again, which lets it be rolled back alone.
    if (m_undoing || obj->m_journalEpoch == m_epoch) return;
    Entry e;
    e.kind = Kind::Modify;
    e.handle = obj->handle();
    e.before.reset(obj->newOfSameClass());
    e.before->copyDataFrom(*obj);
    m_entries.push_back(std::move(e));
    obj->m_journalEpoch = m_epoch;
}

void TsDbUndoJournal::recordHeader(const TsDbHeader& before) {
    if (m_undoing || m_headerEpoch == m_epoch) return;
    Entry e;
    e.kind = Kind::Header;
    e.header = std::make_unique<TsDbHeader>(before);
    m_entries.push_back(std::move(e));
    m_headerEpoch = m_epoch;
}

void TsDbUndoJournal::undoEntry(Entry& e) {
    switch (e.kind) {
        case Kind::Header:
            m_db->restoreHeader(*e.header);
            break;
        case Kind::Append: {
            TsDbObject* obj = m_db->objectAt(e.handle);
            if (!obj) break;
            m_db->fireObjectUnAppended(obj);
            TsDbObjectId id = obj->objectId();
            if (TsDbObject* owner = obj->ownerId().object()) owner->removeOwned(id);
            if (id == m_db->m_blockTable || id == m_db->m_layerTable || id == m_db->m_linetypeTable ||
                id == m_db->m_textStyleTable || id == m_db->m_regAppTable || id == m_db->m_namedObjects ||
                id == m_db->m_viewportTable)
                break;  // never appended by a change
            m_db->release(e.handle);
            m_db->noteNameChange();
            m_db->noteReferenceChange();
            break;
        }
        case Kind::Modify: {
            TsDbObject* obj = m_db->objectAt(e.handle);
            if (!obj) break;
            // Read before the copy, so that the erased notification fires just when the undo flips
            // the flag.
            bool wasErased = obj->isErased();
            obj->m_undoing = true;
            obj->copyDataFrom(*e.before);
            m_db->noteNameChange();
            m_db->noteReferenceChange();
            m_db->fireObjectModified(obj);
            if (wasErased != obj->isErased()) m_db->fireObjectErased(obj, obj->isErased());
            obj->m_undoing = false;
            break;
        }
    }
}

void TsDbUndoJournal::undoRange(size_t from, size_t to) {
    m_undoing = true;
    for (size_t i = to; i > from; --i) undoEntry(m_entries[i - 1]);
    m_undoing = false;
    m_entries.erase(m_entries.begin() + static_cast<long>(from), m_entries.begin() + static_cast<long>(to));
    size_t removed = to - from;
    // A group that starts behind the removed range moves down with its entries: after undoing step
    // [0, 4), a start of 4 becomes 0.
    for (size_t& s : m_open)
        if (s >= to) s -= removed;
    if (m_pendingStart >= to) m_pendingStart -= removed;
    else if (m_pendingStart > from) m_pendingStart = from;
    bumpEpoch();
}

Tsro::ErrorStatus TsDbUndoJournal::rollbackOpenGroup() {
    if (m_open.empty()) return Tsro::eNotApplicable;
    size_t start = m_open.back();
    if (m_entries.size() > start) undoRange(start, m_entries.size());
    return Tsro::eOk;
}

int TsDbUndoJournal::undoSteps(int count) {
    // Does nothing while a group is open, so the open group's entries stay out of the steps.
    closePendingStep();
    int done = 0;
    while (done < count && !m_steps.empty()) {
        Step s = m_steps.back();
        m_steps.pop_back();
        undoRange(s.from, s.to);
        ++done;
    }
    return done;
}
