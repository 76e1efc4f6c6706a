#pragma once
// The undo journal of a database: the state of each object before its first change in a group,
// the objects appended, and the header before it changed. Groups nest; closing an outermost
// group makes one step that can be undone later, and an open group can be rolled back whole.

#include "host/db/database.h"

#include <memory>
#include <vector>

class TsDbUndoJournal {
public:
    explicit TsDbUndoJournal(TsDbDatabase* db) : m_db(db) {}
    ~TsDbUndoJournal();

    void beginGroup();
    // Ends the innermost group; an outermost group that recorded nothing leaves no step.
    void endGroup();
    int groupDepth() const { return static_cast<int>(m_open.size()); }
    // Closed steps that can be undone.
    size_t stepCount() const;
    // Undoes the innermost open group's changes (the group stays open, empty).
    Tsro::ErrorStatus rollbackOpenGroup();
    // Undoes the last closed steps (changes of open groups are not touched). Returns the
    // number of steps undone.
    int undoSteps(int count);
    bool isUndoing() const { return m_undoing; }
    void clear();

    // ---- recording, called by the database ----
    void recordAppend(TsDbObject* obj);
    void recordModify(TsDbObject* obj);
    void recordHeader(const TsDbHeader& before);

private:
    enum class Kind { Append, Modify, Header };
    struct Entry {
        Kind kind;
        TsDbHandle handle;
        std::unique_ptr<TsDbObject> before;  // Modify: the object's data before the change
        std::unique_ptr<TsDbHeader> header;  // Header: the header before the change
    };
    void undoRange(size_t from, size_t to);
    void undoEntry(Entry& e);
    void closePendingStep();
    void bumpEpoch() { ++m_epoch; }

    struct Step {
        size_t from, to;  // entries [from, to)
    };
    TsDbDatabase* m_db;
    std::vector<Entry> m_entries;
    std::vector<Step> m_steps;    // closed steps, oldest first
    std::vector<size_t> m_open;   // start index of each open group, outermost first
    size_t m_pendingStart = 0;    // changes made outside any group start here
    std::uint64_t m_epoch = 1;
    std::uint64_t m_headerEpoch = 0;
    bool m_undoing = false;
};
