#pragma once
// The event service ("TsRxEvent"): tells its reactors about databases coming and going, for
// every database, side databases included, about the external-reference sub-commands run on
// a drawing, about drawings opened and saved, and about one database inserted into another.

#include "host/base/reactor_list.h"
#include "host/rx/dictionary.h"

#include <vector>

class TsDbDatabase;
class TsGeMatrix3d;

// The external-reference sub-commands, by their integer codes.
namespace TsXrefSubCommand {
enum : int {
    Attach = 0,
    Bind = 1,
    Detach = 2,
    Overlay = 3,
    Path = 4,
    Reload = 5,
    Resolve = 6,
    Unload = 7,
    BindSymbols = 8,
};
}  // namespace TsXrefSubCommand

class TsRxEventReactor {
public:
    virtual ~TsRxEventReactor() = default;
    virtual void databaseConstructed(TsDbDatabase* db) { (void)db; }
    virtual void databaseToBeDestroyed(TsDbDatabase* db) { (void)db; }
    // An external-reference sub-command (a TsXrefSubCommand code) starts on the host drawing.
    virtual void xrefSubCommandStart(TsDbDatabase* hostDb, int subCommand) { (void)hostDb; (void)subCommand; }
    // A drawing file was read into a new document.
    virtual void dwgFileOpened(TsDbDatabase* db, const TsString& fileName) { (void)db; (void)fileName; }
    // A database is about to be written to a file (saveAs or dxfOut), and was written under a name.
    virtual void beginSave(TsDbDatabase* db, const TsString& intendedName) { (void)db; (void)intendedName; }
    virtual void saveComplete(TsDbDatabase* db, const TsString& actualName) { (void)db; (void)actualName; }
    // Another database is about to be copied in: as the definition of a named block, or into the
    // model space under a transform (a paste). Aborted when the copy failed.
    virtual void beginInsert(TsDbDatabase* to, const TsString& blockName, TsDbDatabase* from) {
        (void)to; (void)blockName; (void)from;
    }
    virtual void beginInsertTransform(TsDbDatabase* to, const TsGeMatrix3d& transform, TsDbDatabase* from) {
        (void)to; (void)transform; (void)from;
    }
    virtual void abortInsert(TsDbDatabase* to) { (void)to; }
};

class TsRxEvent : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxEvent)
public:
    void addReactor(TsRxEventReactor* reactor);
    void removeReactor(TsRxEventReactor* reactor);
    bool hasReactor(const TsRxEventReactor* reactor) const;
    size_t reactorCount() const { return m_reactors.size(); }

    void fireDatabaseConstructed(TsDbDatabase* db);
    void fireDatabaseToBeDestroyed(TsDbDatabase* db);
    void fireXrefSubCommandStart(TsDbDatabase* hostDb, int subCommand);
    void fireDwgFileOpened(TsDbDatabase* db, const TsString& fileName);
    void fireBeginSave(TsDbDatabase* db, const TsString& intendedName);
    void fireSaveComplete(TsDbDatabase* db, const TsString& actualName);
    void fireBeginInsert(TsDbDatabase* to, const TsString& blockName, TsDbDatabase* from);
    void fireBeginInsertTransform(TsDbDatabase* to, const TsGeMatrix3d& transform, TsDbDatabase* from);
    void fireAbortInsert(TsDbDatabase* to);

protected:
    // Calls f for each reactor that is still registered, over a copy of the list.
    template <class F>
    void forEachReactor(F f) {
        m_reactors.forEach(f);
    }

private:
    TsReactorList<TsRxEventReactor> m_reactors;
};

TsRxEvent* tsrxEvent();
