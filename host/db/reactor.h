#pragma once
// Database reactors: told about the objects of the databases they are added to. Called
// synchronously in the order reactors were added; a reactor may remove itself in a callback.

class TsDbDatabase;
class TsDbObject;

class TsDbDatabaseReactor {
public:
    virtual ~TsDbDatabaseReactor() = default;
    // A new object joined the database (it is open for write).
    virtual void objectAppended(const TsDbDatabase* db, const TsDbObject* obj) { (void)db; (void)obj; }
    // An undo took an appended object out again; the object is deleted afterwards.
    virtual void objectUnAppended(const TsDbDatabase* db, const TsDbObject* obj) { (void)db; (void)obj; }
    // An object that an undo had taken out came back.
    virtual void objectReAppended(const TsDbDatabase* db, const TsDbObject* obj) { (void)db; (void)obj; }
    // An object was opened for write, before any change.
    virtual void objectOpenedForModify(const TsDbDatabase* db, const TsDbObject* obj) { (void)db; (void)obj; }
    // A changed object was closed, or an undo restored it (isUndoing() is then true).
    virtual void objectModified(const TsDbDatabase* db, const TsDbObject* obj) { (void)db; (void)obj; }
    // An object was erased (erased true) or unerased.
    virtual void objectErased(const TsDbDatabase* db, const TsDbObject* obj, bool erased) {
        (void)db; (void)obj; (void)erased;
    }
    // The database is about to be destroyed.
    virtual void goingAway(const TsDbDatabase* db) { (void)db; }
};
