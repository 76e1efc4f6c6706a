#pragma once
// The database behind a block file, for the scope of one use: the working drawing for an empty
// path, the open document's database when the file is open in the editor, and otherwise a side
// database of the pool, read only when the file is new to the pool or has changed. The caller
// never deletes it; a pooled database is given back when the handle goes, and it stays alive
// while the handle lives whatever the pool does meanwhile.

#include "host/base/errorstatus.h"
#include "host/base/tsstring.h"

#include <memory>

class TsDbDatabase;

class TsDbReuseableDatabasePtr {
public:
    // Status 3 for an empty path without a working drawing, or for a file open as a document
    // that has no database; 76 for a missing file; 360 or the reader's status when the pool
    // cannot read it.
    explicit TsDbReuseableDatabasePtr(const TsString& path);
    ~TsDbReuseableDatabasePtr();
    TsDbReuseableDatabasePtr(const TsDbReuseableDatabasePtr&) = delete;
    TsDbReuseableDatabasePtr& operator=(const TsDbReuseableDatabasePtr&) = delete;

    explicit operator bool() const { return m_db != nullptr; }
    operator TsDbDatabase*() const { return m_db; }
    TsDbDatabase* operator->() const { return m_db; }
    TsDbDatabase* get() const { return m_db; }
    Tsro::ErrorStatus errorStatus() const { return m_status; }
    // The database came from the side-database pool.
    bool isFromPool() const { return m_fromPool; }

private:
    TsDbDatabase* m_db = nullptr;
    bool m_fromPool = false;
    Tsro::ErrorStatus m_status = Tsro::eOk;
    std::shared_ptr<TsDbDatabase> m_share;  // keeps a pooled database alive for the handle
};
