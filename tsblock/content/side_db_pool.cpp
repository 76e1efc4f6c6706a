/*
 * Reads drawing files into databases and shares them by file key until the file changes or the
 * limit pushes them out. m_entries owns the entries, while m_recency orders the keys that count
 * against the limit; markers stay out of that list. An open looks for a document first, then for
 * an unchanged entry, and only then reads the file. Two reactors feed outside events in: documents
 * turn entries into markers or empty the pool, and the system variable moves the limit.
 */
#include "tsblock/content/side_db_pool.h"

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_identity.h"
#include "tsblock/content/file_mod_time.h"


namespace {

const TsString kLimitVariable = u"*CACHEMAXBLOCKSIDEDB";

// The variable is a 16-bit value; a negative one widens to a very large limit.
size_t limitOf(long long value) {
    // The value is cut to 16 bits before it widens: 65546 becomes 10, while 40000 becomes -25536
    // and so, like -1, a limit the pool never reaches.
    return static_cast<size_t>(static_cast<std::int64_t>(static_cast<short>(value)));
}

// The host application's save log is switched off while a side database is read, and on again
// afterwards whatever happens, when the host offers it.
class SaveLogPause {
public:
    SaveLogPause() {
        if (!tsrxServiceIsRegistered(u"TsroTsApp_CMX")) return;
        auto* linker = TsRxDynamicLinker::cast(tsrxSysRegistry()->at(TsRxSysNames::DynamicLinker));
        if (!linker) return;
        m_saveLog = reinterpret_cast<void (*)(bool)>(linker->getSymbolAddressOfService(u"TsroTsApp_CMX", "whSaveLog"));
        if (m_saveLog) m_saveLog(false);
    }
    ~SaveLogPause() {
        if (m_saveLog) m_saveLog(true);
    }
    // A copy's destructor would switch the log on while the original is still pausing it.
    SaveLogPause(const SaveLogPause&) = delete;
    SaveLogPause& operator=(const SaveLogPause&) = delete;

private:
    void (*m_saveLog)(bool) = nullptr;
};

// Reads a drawing file into an entry, replacing the database it held.
Tsro::ErrorStatus loadSideDbEntry(TsDbSideDbPool::PoolEntry& entry, const TsString& path,
                                  TsDbSideDbPool::OpenState state) {
    SaveLogPause pause;
    // The old database is let go before the new one is read, so the pool does not hold both at
    // once; a caller's share still keeps the old one alive.
    std::shared_ptr<TsDbDatabase> old = std::move(entry.database);
    entry.fileTime = 0;
    entry.fileVersion = TsPalFileVersion();
    old.reset();
    // Taken before the read: if the file is written meanwhile, the entry keeps the earlier
    // version, and a later comparison with the disk fails and leads to a new read.
    entry.fileVersion = TsFileModTime::getFileVersion(path);
    entry.fileTime = entry.fileVersion.exists ? entry.fileVersion.writeTime : 0;
    // Each read fills a new object, so callers that share the previous database never see it
    // change.
    entry.database = std::make_shared<TsDbDatabase>(false, true);
    Tsro::ErrorStatus es;
    if (TsContentUtils::isDwg(path) || TsContentUtils::isDws(path) || TsContentUtils::isDwt(path))
        es = entry.database->readDwgFile(path, 3, true, TsString());
    else if (TsContentUtils::isDxf(path))
        es = entry.database->dxfIn(path, TsString());
    else
        es = Tsro::eUnsupportedDrawingExtension;
    // A failed read leaves an unusable database in the entry, so both callers discard the entry on
    // any other status.
    if (es == Tsro::eOk) entry.state = state;
    return es;
}

}  // namespace

// Keeps the pool in step with the documents: a file opened as a document leaves the pool, and
// when the last drawings close the pool empties.
class SideDbPoolSyncer : public TsApDocManagerReactor {
public:
    explicit SideDbPoolSyncer(TsDbSideDbPool* pool) : m_pool(pool) {}
    void documentCreateStarted(TsApDocument* doc) override {
        // A file without an entry gets no marker here; openSharedDb adds one if the file is asked
        // for while its document is open.
        if (doc) m_pool->switchToOpenedInDocState(doc->fileName());
    }
    void documentDestroyed(const TsString&) override {
        // A count of 1 empties the pool as well as 0; with two or more documents counted it is
        // left alone.
        if (tsDocManagerPtr()->documentCount() <= 1) m_pool->cleanupAll();
    }

private:
    TsDbSideDbPool* m_pool;
};

// Follows "*CACHEMAXBLOCKSIDEDB": a lower limit evicts at once.
class TsRxCachedMaxBlockSideDbReactor : public TsRxVariableReactor {
public:
    void changed(const TsRxVariable*, const TsVarValue& newValue) override {
        TsDbSideDbPool::pool().applyLimit(limitOf(newValue.integer));
    }
};

namespace {
// Each exists at most once in the process; destoryPool takes them away.
SideDbPoolSyncer* gSyncer = nullptr;
TsRxCachedMaxBlockSideDbReactor* gLimitReactor = nullptr;
}  // namespace

// The constructor runs once per process, so reactors removed by destoryPool are not registered
// again by later calls.
TsDbSideDbPool& TsDbSideDbPool::pool() {
    static TsDbSideDbPool instance;
    return instance;
}

TsDbSideDbPool::TsDbSideDbPool() {
    initMaxCount();
    if (!gSyncer) {
        gSyncer = new SideDbPoolSyncer(this);
        tsDocManagerPtr()->addReactor(gSyncer);
    }
    if (!gLimitReactor) {
        gLimitReactor = new TsRxCachedMaxBlockSideDbReactor();
        TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
        if (TsRxVariable* v = vars ? vars->getVariable(kLimitVariable) : nullptr) v->addReactor(gLimitReactor);
    }
}

TsDbSideDbPool::~TsDbSideDbPool() { cleanupAll(); }

void TsDbSideDbPool::initMaxCount() {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    // Without the dictionary or the variable the limit is 10.
    m_limit = limitOf(vars ? vars->getInt16(kLimitVariable, 10) : 10);
}

void TsDbSideDbPool::destoryPool() {
    // Calling this before any other use creates the instance first, and with it the reactors that
    // are then removed.
    TsDbSideDbPool& p = pool();
    p.cleanupAll();
    if (gSyncer) {
        // Unregistered before it is deleted, so that the document manager keeps no pointer to a
        // dead reactor; the limit reactor follows the same order.
        tsDocManagerPtr()->removeReactor(gSyncer);
        delete gSyncer;
        gSyncer = nullptr;
    }
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    TsRxVariable* v = vars ? vars->getVariable(kLimitVariable) : nullptr;
    if (gLimitReactor && v) {
        v->removeReactor(gLimitReactor);
        delete gLimitReactor;
        gLimitReactor = nullptr;
    }
}

void TsDbSideDbPool::setMaxCount(size_t count) { pool().applyLimit(count); }

// With five databases pooled, going from 10 to 3 evicts the two least recently used; going from 10
// to 7 evicts none, and raising the limit never does.
void TsDbSideDbPool::applyLimit(size_t count) {
    size_t old = m_limit;
    m_limit = count;
    if (old > count) shrinkPool();
}

// The file system is asked on each call, and a path with no file behind it keeps its letters as
// given.
TsString TsDbSideDbPool::getPoolKey(const TsString& path) { return tsContentFileKey(path); }

bool TsDbSideDbPool::isOpeningAsADoc(const TsString& path) const {
    TsApDocument* doc = TsContentUtils::getDocument(path);
    return doc && doc->database();
}

std::shared_ptr<TsDbDatabase> TsDbSideDbPool::openSharedDb(const TsString& path, OpenState state,
                                                           Tsro::ErrorStatus& status) {
    const TsString key = getPoolKey(path);
    // Checked before the entries, so an open document wins even over a pooled database; an entry
    // already there is left as it is.
    if (isOpeningAsADoc(path)) {
        if (!m_entries.count(key)) {
            auto marker = std::make_unique<PoolEntry>();
            marker->state = kOpenedInDoc;
            m_entries.emplace(key, std::move(marker));
        }
        status = Tsro::eInvalidInput;
        return nullptr;
    }
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return openAsSideDb(path, state, status);

    PoolEntry& entry = *it->second;
    // A marker is ruled out by its state first, since it has no database to hand out.
    if (entry.state != kOpenedInDoc && TsFileModTime::isSameVersion(entry.fileVersion, TsFileModTime::getFileVersion(path))) {
        status = Tsro::eOk;
        setMostRecentlyUsed(key);
        return entry.database;
    }
    // Changed on disk, or a marker whose document is gone: read the file again.
    status = loadSideDbEntry(entry, path, kOpenedAsSideDb);
    // The entry goes even if it held a good database before, because that one no longer matches
    // the file.
    if (status != Tsro::eOk) {
        dropEntry(key);
        return nullptr;
    }
    // The share is taken before eviction: with a limit of 0 the key just added is the one evicted,
    // which destroys the entry, so `entry` must not be used after that step.
    std::shared_ptr<TsDbDatabase> db = entry.database;
    setMostRecentlyUsed(key);
    // One eviction is enough, because the list was within the limit and grew by at most one key.
    if (m_recency.size() > m_limit) kickOutASideDb();
    return db;
}

TsDbDatabase* TsDbSideDbPool::openDb(const TsString& path, OpenState state, Tsro::ErrorStatus& status) {
    std::shared_ptr<TsDbDatabase> db = openSharedDb(path, state, status);
    // Only a database this very call evicted needs keeping for the caller.
    auto it = m_entries.find(getPoolKey(path));
    bool pooled = it != m_entries.end() && it->second->database == db;
    // Assigned on each call, so the database kept by the previous call is released here, also when
    // this call returns null.
    m_lastHandedOut = pooled ? nullptr : db;
    return db.get();
}

std::shared_ptr<TsDbDatabase> TsDbSideDbPool::openAsSideDb(const TsString& path, OpenState state,
                                                           Tsro::ErrorStatus& status) {
    auto entry = std::make_unique<PoolEntry>();
    status = loadSideDbEntry(*entry, path, state);
    if (status != Tsro::eOk) return nullptr;  // a failed first read leaves nothing behind
    std::shared_ptr<TsDbDatabase> db = entry->database;
    const TsString key = getPoolKey(path);
    // The entry reaches the map only after a successful read, so lookups never meet a half-filled
    // one.
    m_entries[key] = std::move(entry);
    setMostRecentlyUsed(key);
    if (m_recency.size() > m_limit) kickOutASideDb();
    return db;
}

void TsDbSideDbPool::setMostRecentlyUsed(const TsString& key) {
    // Removing first keeps each key in the list once: using a in the order a, b, c gives b, c, a.
    // A key not yet listed is simply added.
    m_recency.remove(key);
    m_recency.push_back(key);
}

void TsDbSideDbPool::dropEntry(const TsString& key) {
    m_recency.remove(key);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return;
    // The database goes (unless a caller still holds it) once the pool is consistent again.
    std::unique_ptr<PoolEntry> gone = std::move(it->second);
    m_entries.erase(it);
}

void TsDbSideDbPool::kickOutASideDb() {
    if (m_recency.empty()) return;
    // Copied, because pop_front destroys the list's own string while dropEntry still needs the
    // key.
    TsString key = m_recency.front();
    m_recency.pop_front();
    dropEntry(key);
}

// Each pass takes one key off the list, so the loop ends even for a limit of 0. Markers are not
// listed and stay in m_entries.
void TsDbSideDbPool::shrinkPool() {
    while (m_recency.size() > m_limit) kickOutASideDb();
}

void TsDbSideDbPool::closeDb(const TsString& path) {
    const TsString key = getPoolKey(path);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return;
    // If the document is still open, the next openSharedDb puts the marker back.
    if (it->second->state != kOpenedAsSideDb) dropEntry(key);
}

// The file's version is not compared, so the database may be older than the file on disk. A marker
// yields null even when asked for by its own state.
TsDbDatabase* TsDbSideDbPool::getDb(const TsString& path, OpenState state) const {
    auto it = m_entries.find(getPoolKey(path));
    if (it == m_entries.end() || it->second->state != state) return nullptr;
    return it->second->database.get();
}

std::optional<TsDbSideDbPool::OpenState> TsDbSideDbPool::entryState(const TsString& path) const {
    auto it = m_entries.find(getPoolKey(path));
    return it == m_entries.end() ? std::nullopt : it->second->state;
}

void TsDbSideDbPool::cleanup(const TsString& path) { dropEntry(getPoolKey(path)); }

void TsDbSideDbPool::cleanupAll() {
    // The members are emptied before the databases are released at the end of the scope, so code
    // run by their destruction finds an empty pool.
    std::map<TsString, std::unique_ptr<PoolEntry>> gone;
    gone.swap(m_entries);
    m_recency.clear();
    std::shared_ptr<TsDbDatabase> last = std::move(m_lastHandedOut);
}

std::optional<TsDbSideDbPool::OpenState> TsDbSideDbPool::switchToOpenedInDocState(const TsString& path) {
    const TsString key = getPoolKey(path);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return std::nullopt;
    PoolEntry& entry = *it->second;
    std::optional<OpenState> previous = entry.state;
    // Held until the function returns, so the database is released only once the entry is a
    // complete marker and off the recency list.
    std::shared_ptr<TsDbDatabase> gone = std::move(entry.database);
    entry.fileTime = 0;
    entry.fileVersion = TsPalFileVersion();
    entry.state = kOpenedInDoc;
    m_recency.remove(key);
    return previous;
}

Tsro::ErrorStatus TsDbSideDbPool::fillInSideDb(TsDbDatabase* db) {
    if (!db) return Tsro::eNullDatabase;
    if (tsDocManagerPtr()->document(db)) return Tsro::eInvalidInput;
    const TsString name = TsContentUtils::getDatabaseFileName(db);
    const TsString key = getPoolKey(name);
    // A pooled database is kept as it is, not replaced by the contents of db.
    if (getDb(name, kOpenedAsSideDb)) {
        setMostRecentlyUsed(key);
        return Tsro::eInvalidInput;
    }
    TsDbDatabase* copy = nullptr;
    if (db->wblock(copy) != Tsro::eOk || !copy) return Tsro::eWholeDatabaseCopyFailed;
    // Owned at once, so the early return below frees the copy.
    std::shared_ptr<TsDbDatabase> owned(copy);
    // A marker means the file is open as a document: the copy is not kept, and saying so.
    if (m_entries.count(key)) return Tsro::eInvalidInput;
    owned->setFileName(name);
    auto entry = std::make_unique<PoolEntry>();
    entry->database = std::move(owned);
    // This is the version of the file on disk, not of the copied contents: openSharedDb hands the
    // copy out while that file stays unchanged. If there is no file, the version matches nothing
    // and the next openSharedDb tries to read instead.
    entry->fileVersion = TsFileModTime::getFileVersion(name);
    entry->fileTime = entry->fileVersion.exists ? entry->fileVersion.writeTime : 0;
    entry->state = kOpenedAsSideDb;
    m_entries[key] = std::move(entry);
    setMostRecentlyUsed(key);
    if (m_recency.size() > m_limit) kickOutASideDb();
    return Tsro::eOk;
}

bool TsDbSideDbPool::isAlreadyOpened(const TsString& path) const {
    if (path.isEmpty()) return tsDocManagerPtr()->curDocument() != nullptr;
    return isOpeningAsADoc(path) || m_entries.count(getPoolKey(path)) != 0;
}

// False also when the file was pooled already, so it does not mean that the pool lacks the file.
bool tsedCacheToBlockSideDbPool(TsDbDatabase* db) { return TsDbSideDbPool::pool().fillInSideDb(db) == Tsro::eOk; }
