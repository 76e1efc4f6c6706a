#pragma once
// The reactors through which the recent list learns what happens in the drawings: an event
// reactor on the host's application events, two reactors on every drawing database, and an editor
// reactor that classifies the running command by its name. They keep each block definition's time
// of change, mark new definitions, feed inserted, pasted, written and redefined blocks into the
// recent list, drop erased ones, move entries to a drawing's new name after a save and keep the
// block-name and block-data caches in step.

#include "host/db/objectid.h"
#include "host/db/reactor.h"
#include "host/ed/editor.h"
#include "host/rx/event.h"
#include "tsblock/insert/db_database_data.h"

#include <cstdint>
#include <map>
#include <set>

class TsDbDatabase;
class TsDbObject;

// Blocks appearing, changing, renamed and erased.
class TsDbDatabaseReactor_ContentBlock : public TsDbDatabaseReactor {
public:
    void objectAppended(const TsDbDatabase* db, const TsDbObject* obj) override;
    void objectUnAppended(const TsDbDatabase* db, const TsDbObject* obj) override;
    void objectReAppended(const TsDbDatabase* db, const TsDbObject* obj) override;
    void objectOpenedForModify(const TsDbDatabase* db, const TsDbObject* obj) override;
    void objectModified(const TsDbDatabase* db, const TsDbObject* obj) override;
    void objectErased(const TsDbDatabase* db, const TsDbObject* obj, bool erased) override;

private:
    void modified(const TsDbDatabase* db, const TsDbObject* obj);
    TsString m_openedRecordName;
    const TsDbObject* m_openedObject = nullptr;
};

// A change of a block definition of the working drawing marks the recent list changed.
class TsDbDatabaseReactor_CurrentDwg : public TsDbDatabaseReactor {
public:
    void objectAppended(const TsDbDatabase*, const TsDbObject* obj) override { changed(obj); }
    void objectUnAppended(const TsDbDatabase*, const TsDbObject* obj) override { changed(obj); }
    void objectReAppended(const TsDbDatabase*, const TsDbObject* obj) override { changed(obj); }
    void objectModified(const TsDbDatabase*, const TsDbObject* obj) override { changed(obj); }
    void objectErased(const TsDbDatabase*, const TsDbObject* obj, bool) override { changed(obj); }

private:
    void changed(const TsDbObject* obj);
};

class TsRxEventReactor_ContentBlock : public TsRxEventReactor {
public:
    void dwgFileOpened(TsDbDatabase* db, const TsString& fileName) override;
    void databaseConstructed(TsDbDatabase* db) override;
    void databaseToBeDestroyed(TsDbDatabase* db) override;
    void beginSave(TsDbDatabase* db, const TsString& intendedName) override;
    void saveComplete(TsDbDatabase* db, const TsString& actualName) override;
    void beginInsert(TsDbDatabase* to, const TsString& blockName, TsDbDatabase* from) override;
    void beginInsertTransform(TsDbDatabase* to, const TsGeMatrix3d& transform, TsDbDatabase* from) override;
    void abortInsert(TsDbDatabase* to) override;

    // Hangs both database reactors into the database (the drawing reactor first).
    void attach(TsDbDatabase* db);
    void detach(TsDbDatabase* db);
    // Takes both database reactors out of every database they were hung into.
    void detachAll();
    const std::set<TsDbDatabase*>& attachedDatabases() const { return m_attached; }
    const TsString& savingFileName() const { return m_savingFileName; }

private:
    TsDbDatabaseReactor_ContentBlock m_blockReactor;
    TsDbDatabaseReactor_CurrentDwg m_drawingReactor;
    std::set<TsDbDatabase*> m_attached;
    TsString m_savingFileName;
};

// Classifies the outermost command and follows drawing opens and DXF reads.
class TsEditorReactor_BlockContent : public TsEditorReactor {
public:
    void beginDxfIn(const TsString& fileName) override;
    void abortDxfIn() override;
    void dxfInComplete() override;
    void commandWillStart(const TsString& globalName) override;
    void commandEnded(const TsString& globalName) override;
    void commandCancelled(const TsString& globalName) override;
    void commandFailed(const TsString& globalName) override;
    void beginDwgOpen(const TsString& fileName) override;
    void endDwgOpen(const TsString& fileName) override;
    // The end of the host's run closes the side-database pool.
    void beginQuit() override;

private:
    void commandEnd();
};

// Registers a new event reactor with the event service and hangs its database reactors into the
// working drawing. A reactor made before is first taken out of the service and of every drawing,
// and the drawings it followed are followed by the new one.
void addContentBlockEventReactor();
// Takes the event reactor out of the event service; it stays until the module goes.
void removeContentBlockEventReactor();
// The unload's last step: both database reactors out of every drawing, the event reactor out of
// the service.
void detachContentBlockReactorsFromDatabases();
TsRxEventReactor_ContentBlock* contentBlockEventReactor();

void addBlockContentEditorReactor();
void removeBlockContentEditorReactor();
TsEditorReactor_BlockContent* blockContentEditorReactor();

// The flags the editor reactor keeps beside the command state.
bool isDrawingOpening();
bool isInDxfIn();

// The time of each block definition's last change, per database (seconds since 1970).
using TsBlockModifyTimes = std::map<TsDbObjectId, std::int64_t>;
TsDbDatabaseData<TsBlockModifyTimes>& getBlockModifyTimeDbDataHolder();
void destroyBlockModifyTimeDbDataHolder();
bool blockModifyTimeDbDataHolderExists();
// The recorded time of a block, when one is recorded (nothing is made).
bool lookupBlockModifyTime(const TsDbObjectId& blockId, std::int64_t& time);
void eraseBlockModifyTime(const TsDbObjectId& blockId);

// How an appended or changed block reference or definition enters the recent list.
void trackBlockReferenceOrDefinition(TsDbDatabase* db, const TsDbObject* obj);
void removeErasedBlockFromRecentLists(const TsDbObjectId& blockId);
void forgetErasedBlockRecord(const TsDbObject* obj, TsDbDatabase* db);
