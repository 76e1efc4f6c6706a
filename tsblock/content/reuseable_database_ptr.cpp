/*
 * Resolves a path to a database on construction, trying the working drawing, then open documents,
 * then the pool, and on destruction gives back to the pool only what came from it.
 */
#include "tsblock/content/reuseable_database_ptr.h"

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/side_db_pool.h"

TsDbReuseableDatabasePtr::TsDbReuseableDatabasePtr(const TsString& path) {
    if (path.isEmpty()) {
        m_db = TsContentUtils::getCurDb();
        if (!m_db) m_status = Tsro::eInvalidInput;
        return;
    }
    // A document comes first: a drawing never saved is open without a file on disk.
    if (TsApDocument* doc = TsContentUtils::getDocument(path)) {
        m_db = doc->database();
        if (!m_db) m_status = Tsro::eInvalidInput;
        return;
    }
    if (!tsPalExists(path)) {
        m_status = Tsro::eFileNotFound;
        return;
    }
    m_share = TsDbSideDbPool::pool().openSharedDb(path, TsDbSideDbPool::kOpenedAsSideDb, m_status);
    if (m_status != Tsro::eOk) m_share.reset();
    m_db = m_share.get();
    m_fromPool = m_db != nullptr;
}

TsDbReuseableDatabasePtr::~TsDbReuseableDatabasePtr() {
    // m_share is destroyed after this body has run, so m_db is still alive here even when the pool
    // has let the entry go.
    if (m_db && m_fromPool) TsDbSideDbPool::pool().closeDb(m_db->originalFileName());
}
