#pragma once
// The pool of side databases: drawings read from block files that are not open in the editor,
// kept by file and handed out again while the file is unchanged. The pool holds at most
// "*CACHEMAXBLOCKSIDEDB" databases (default 10) and lets the least recently used go. A file open
// as a document is never read into the pool: a marker stands for it instead.
//
// A database the pool hands out with openSharedDb stays alive while the caller holds its share,
// whatever the pool does meanwhile (a re-read, an eviction, a document opened for the file, a
// clean-up). openDb and getDb hand out borrowed pointers, valid while the file's entry lasts.

#include "host/base/errorstatus.h"
#include "host/base/tsstring.h"
#include "host/pal/fs.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TsDbDatabase;

class TsDbSideDbPool {
public:
    enum OpenState : std::int32_t {
        kOpenedAsSideDb = 0,  // the entry holds a database read from the file
        kOpenedInDoc = 1,     // the file is (or was, since the entry was made) open as a document
    };

    struct PoolEntry {
        std::shared_ptr<TsDbDatabase> database;  // null in a marker
        std::int64_t fileTime = 0;               // the file's time just before it was read
        TsPalFileVersion fileVersion;            // and its whole version then
        std::optional<OpenState> state;          // unset until a read succeeds
    };

    // The instance, made on first use.
    static TsDbSideDbPool& pool();
    // Empties the pool and removes and deletes its two reactors; the pool stays usable.
    static void destoryPool();
    // Sets the limit; a lower limit evicts at once.
    static void setMaxCount(size_t count);

    ~TsDbSideDbPool();
    TsDbSideDbPool(const TsDbSideDbPool&) = delete;
    TsDbSideDbPool& operator=(const TsDbSideDbPool&) = delete;

    // The database of a file: the pooled one while the file is unchanged (its version, whose time
    // may move by one unit), else read now.
    // Null with status 3 while the file is open as a document (a marker is left), 360 for an
    // extension other than .dwg, .dws, .dwt and .dxf, or the reader's status.
    std::shared_ptr<TsDbDatabase> openSharedDb(const TsString& path, OpenState state, Tsro::ErrorStatus& status);
    // The same, borrowed: valid while the entry lasts. When this call itself let the entry go
    // (a limit of 0), the database stays until the next openDb.
    TsDbDatabase* openDb(const TsString& path, OpenState state, Tsro::ErrorStatus& status);
    // The pooled database when the file's entry has exactly this state; reads nothing and keeps
    // the recency order.
    TsDbDatabase* getDb(const TsString& path, OpenState state) const;
    // Gives a database back: an entry that holds no loaded side database (a marker) is dropped;
    // a loaded one stays pooled.
    void closeDb(const TsString& path);
    // Pools a copy of a database under its file name. 506 for null, 3 when it belongs to a
    // document, when its file is pooled already (which becomes most recent) or when the file is
    // marked as open in a document (nothing is cached), 356 when the copy fails.
    Tsro::ErrorStatus fillInSideDb(TsDbDatabase* db);
    // Turns a file's entry into a marker; the state it had, empty when it had no entry.
    std::optional<OpenState> switchToOpenedInDocState(const TsString& path);
    void cleanup(const TsString& path);
    void cleanupAll();
    // Evicts until the pool is within the limit.
    void shrinkPool();
    // The file is open as a document or has an entry (markers count); for an empty path,
    // whether there is a current document.
    bool isAlreadyOpened(const TsString& path) const;

    // Inspection.
    size_t maxCount() const { return m_limit; }
    size_t entryCount() const { return m_entries.size(); }
    bool hasEntry(const TsString& path) const { return m_entries.count(getPoolKey(path)) != 0; }
    std::optional<OpenState> entryState(const TsString& path) const;
    // The keys that count against the limit, least recently used first.
    std::vector<TsString> recencyOrder() const { return {m_recency.begin(), m_recency.end()}; }
    // The pool's key of a path: the path as the file system names the file (lowered where the
    // file system folds case, exactly as given where it tells case apart).
    static TsString getPoolKey(const TsString& path);

private:
    TsDbSideDbPool();
    std::shared_ptr<TsDbDatabase> openAsSideDb(const TsString& path, OpenState state, Tsro::ErrorStatus& status);
    void kickOutASideDb();
    void setMostRecentlyUsed(const TsString& key);
    void dropEntry(const TsString& key);
    bool isOpeningAsADoc(const TsString& path) const;
    void initMaxCount();
    void applyLimit(size_t count);
    friend class TsRxCachedMaxBlockSideDbReactor;

    std::map<TsString, std::unique_ptr<PoolEntry>> m_entries;
    std::list<TsString> m_recency;
    size_t m_limit = 10;
    std::shared_ptr<TsDbDatabase> m_lastHandedOut;
};

// Pools a copy of a database (fillInSideDb); true when it was pooled.
bool tsedCacheToBlockSideDbPool(TsDbDatabase* db);
