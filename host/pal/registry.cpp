#include "host/pal/registry.h"

#include "host/pal/env.h"
#include "host/pal/fs.h"

#include <sqlite3.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

struct TsRegEnumRow {
    std::string name;
    unsigned type = 0;
    std::string data;
};

struct TsRegKey {
    int root = 0;         // 1 the current user, 2 the machine
    std::string folded;   // the key's path with its names case-folded, '\' between them; "" the root
    unsigned access = 0;
    bool wait = true;
    bool predefined = false;
    // The key's values as one query found them at index 0; the later indexes are served from it
    // while the store has not changed (a query per index would make the walk quadratic).
    std::vector<TsRegEnumRow> snapshot;
    bool hasSnapshot = false;
    long long snapshotDataVersion = -1;
    unsigned long long snapshotWrites = 0;
};

namespace {

constexpr int kBusyWaitMs = 10000;

TsRegKey* predefinedKey(int root) {
    // Never destroyed: modules unloading at process exit may still use the roots.
    static auto* keys = [] {
        auto* k = new TsRegKey[2];
        for (int i = 0; i < 2; ++i) {
            k[i].root = i + 1;
            k[i].access = TsReg::AllAccess;
            k[i].predefined = true;
        }
        return k;
    }();
    return &keys[root - 1];
}

std::set<TsRegKey*>& openKeys() {
    static auto* keys = new std::set<TsRegKey*>();
    return *keys;
}

bool isPredefined(TsHKey key) { return key && (key == predefinedKey(1) || key == predefinedKey(2)); }

// A handle is looked up before it is used: a stale or foreign pointer is never followed.
bool isValidKey(TsHKey key) { return isPredefined(key) || (key && openKeys().count(key) != 0); }

// ---- faults injected by tests ----

struct Fault {
    TsRegOperation operation;
    long code;
    int skip;
};

std::vector<Fault>& faults() {
    static auto* f = new std::vector<Fault>();
    return *f;
}

bool takeFault(TsRegOperation operation, long& code) {
    std::vector<Fault>& all = faults();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->operation != operation) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        code = it->code;
        all.erase(it);
        return true;
    }
    return false;
}

// ---- the store file ----

TsString storeFolder() {
    TsString home;
    if (tsPalGetEnv(u"TESSARO_HOME", home) && !home.isEmpty()) return home;
    TsString user;
    if (!tsPalGetEnv(u"HOME", user) || user.isEmpty()) {
        if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) user = TsString(pw->pw_dir);
    }
    return tsPalJoin(tsPalJoin(user, u".config"), u"tessaro");
}

long codeOf(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return TsReg::Success;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return TsReg::Busy;
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM: return TsReg::IoFailed;
        default: return TsReg::BadDatabase;
    }
}

struct Store {
    std::string path;
    sqlite3* db = nullptr;
    std::string problem;           // why the file at path could not be used, the last time it was tried
    unsigned long long writes = 0;  // writes of this process, for the enumeration snapshots
    int batchDepth = 0;
    long batchFailure = TsReg::Success;
};

Store& store() {
    static auto* s = new Store();
    return *s;
}

// The store's mark in the file's header: a file with another mark, or with tables of its own, is
// another program's and is never altered.
constexpr int kStoreApplicationId = 0x54735267;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  root INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,"
    "  PRIMARY KEY(root, folded));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  root INTEGER NOT NULL, key TEXT NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL,"
    "  PRIMARY KEY(root, key, folded));";

// One integer a query answers; false (with rc) when it fails.
bool queryInteger(sqlite3* db, const char* sql, long long& value, int& rc) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

// What the file is: the store (2), the store not marked yet (1), an empty file to make the store in
// (0), or not the store (-1); rc is set when it cannot be read at all.
int storeKind(sqlite3* db, int& rc) {
    long long id = 0, objects = 0, ours = 0, tables = 0;
    if (!queryInteger(db, "PRAGMA application_id", id, rc)) return -1;
    if (!queryInteger(db, "SELECT count(*) FROM sqlite_master", objects, rc)) return -1;
    if (!queryInteger(db, "SELECT count(*) FROM sqlite_master WHERE tbl_name IN ('reg_keys', 'reg_values')", ours, rc))
        return -1;
    if (!queryInteger(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('reg_keys', 'reg_values')",
                      tables, rc))
        return -1;
    if (id == kStoreApplicationId) return objects == ours ? 2 : -1;
    if (id != 0) return -1;
    if (objects == 0) return 0;
    // A store made before it carried its mark: its two tables and nothing else.
    return tables == 2 && objects == ours ? 1 : -1;
}

// Makes a folder and its missing parents (mode 0700); err says why one could not be made.
bool makeFolders(const std::string& folder, int& err) {
    if (folder.empty()) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        err = ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash), err)) return false;
    if (mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return true;
    err = errno == EEXIST ? ENOTDIR : errno;
    return false;
}

long openStore(Store& s, const std::string& path) {
    s.problem.clear();
    auto fail = [&](long code, const std::string& why) {
        s.problem = why;
        return code;
    };
    int err = 0;
    if (!makeFolders(tsPalNativePath(tsPalParentFolder(tsPalPathFromNative(path))), err))
        return fail(TsReg::IoFailed, "its folder cannot be made (" + std::string(std::strerror(err)) + ")");
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(TsReg::BadDatabase, "it is not a regular file");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto failDb = [&](int code) {
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close_v2(db);
        return fail(codeOf(code), why);
    };
    if (rc != SQLITE_OK) return failDb(rc);
    sqlite3_busy_timeout(db, kBusyWaitMs);
    int kind = storeKind(db, rc);
    if (rc != SQLITE_OK) return failDb(rc);
    if (kind < 0) {
        sqlite3_close_v2(db);
        return fail(TsReg::BadDatabase, "it is another program's database, not a settings store");
    }
    // WAL: readers never wait for a writer, and a crash leaves the last committed state.
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failDb(rc);
    if (kind != 2) {
        // Made (or marked) in one transaction that looks again: another process may be at it too.
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            int again = storeKind(db, rc);
            if (rc == SQLITE_OK && again < 0) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close_v2(db);
                return fail(TsReg::BadDatabase, "it is another program's database, not a settings store");
            }
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                std::string mark = "PRAGMA application_id=" + std::to_string(kStoreApplicationId);
                rc = sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr);
            }
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) return failDb(rc);
    }
    s.db = db;
    s.path = path;
    return TsReg::Success;
}

// The connection to the store at the current path, opened on first use and again when the path
// changes (never inside a batch). A file that cannot be used is left as it is and tried again at
// the next call.
sqlite3* connection(bool wait, long& code) {
    Store& s = store();
    code = TsReg::Success;
    if (s.batchDepth > 0) return s.db;
    std::string path = tsRegStorePath().toUtf8();
    if (s.db && s.path != path) {
        sqlite3_close_v2(s.db);
        s.db = nullptr;
        s.path.clear();
    }
    if (!s.db) code = openStore(s, path);
    if (!s.db) return nullptr;
    sqlite3_busy_timeout(s.db, wait ? kBusyWaitMs : 0);
    return s.db;
}

// A write's answer, noted by the batch it joins: a failed write dooms the batch.
long noteWrite(long code) {
    Store& s = store();
    if (code == TsReg::Success) ++s.writes;
    else if (s.batchDepth > 0 && s.batchFailure == TsReg::Success) s.batchFailure = code;
    return code;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, long long v) {
        if (m_rc == SQLITE_OK) m_rc = sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& text) {
        if (m_rc == SQLITE_OK) m_rc = sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(int i, const void* data, unsigned bytes) {
        if (m_rc != SQLITE_OK) return *this;
        // An empty blob, not NULL: a value may have no data.
        m_rc = bytes == 0 ? sqlite3_bind_zeroblob(m_stmt, i, 0)
                          : sqlite3_bind_blob(m_stmt, i, data, static_cast<int>(bytes), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() {
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW) return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    long long integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }
    std::string blob(int col) const {
        const void* b = sqlite3_column_blob(m_stmt, col);
        int n = sqlite3_column_bytes(m_stmt, col);
        return b && n > 0 ? std::string(static_cast<const char*>(b), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// One write transaction; rolled back unless committed. The write lock is taken at the start,
// so two writers queue instead of failing half way. Inside a batch it is a savepoint of the batch.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db), m_nested(store().batchDepth > 0) {
        m_rc = sqlite3_exec(db, m_nested ? "SAVEPOINT tsreg_write" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~Transaction() {
        if (m_rc != SQLITE_OK || m_done) return;
        if (m_nested) sqlite3_exec(m_db, "ROLLBACK TO tsreg_write; RELEASE tsreg_write", nullptr, nullptr, nullptr);
        else sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    long begun() const { return codeOf(m_rc); }
    long commit() {
        int rc = sqlite3_exec(m_db, m_nested ? "RELEASE tsreg_write" : "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) m_done = true;
        return codeOf(rc);
    }

private:
    sqlite3* m_db;
    bool m_nested;
    int m_rc;
    bool m_done = false;
};

// ---- names and paths ----

std::string fold(const TsString& name) { return name.toLower().toUtf8(); }

struct PathName {
    std::string name;    // as given
    std::string folded;  // the path up to and with this name, folded
};

// Splits a key path below base into its names; "" is base itself. A single trailing '\' is
// ignored; any other empty name makes the path invalid.
long resolvePath(const TsRegKey& base, const TsString& subKey, std::string& folded, std::vector<PathName>* chain) {
    folded = base.folded;
    TsString path = subKey;
    if (path.endsWith(u"\\")) path = path.left(path.length() - 1);
    if (path.isEmpty()) return subKey.isEmpty() ? TsReg::Success : TsReg::BadPathName;
    for (const TsString& part : path.split(u'\\')) {
        if (part.isEmpty()) return TsReg::BadPathName;
        folded += folded.empty() ? fold(part) : "\\" + fold(part);
        if (chain) chain->push_back({part.toUtf8(), folded});
    }
    return TsReg::Success;
}

// Success when the key exists (a root always does), FileNotFound when not, or the store's code.
long findKey(sqlite3* db, int root, const std::string& folded) {
    if (folded.empty()) return TsReg::Success;
    Statement st(db, "SELECT 1 FROM reg_keys WHERE root = ?1 AND folded = ?2");
    st.bind(1, root).bind(2, folded);
    int rc = st.step();
    if (rc == SQLITE_ROW) return TsReg::Success;
    if (rc == SQLITE_DONE) return TsReg::FileNotFound;
    return codeOf(rc);
}

// The connection for an operation on an open key that needs the given rights: checks the
// handle, the rights and that the key still exists.
sqlite3* keyConnection(TsHKey key, unsigned rights, long& code) {
    if (!isValidKey(key)) {
        code = TsReg::InvalidHandle;
        return nullptr;
    }
    if ((key->access & rights) != rights) {
        code = TsReg::AccessDenied;
        return nullptr;
    }
    sqlite3* db = connection(key->wait, code);
    if (!db) return nullptr;
    code = findKey(db, key->root, key->folded);
    if (code == TsReg::FileNotFound) code = TsReg::KeyDeleted;
    return code == TsReg::Success ? db : nullptr;
}

TsHKey newHandle(const TsRegKey& base, const std::string& folded, unsigned access, bool wait) {
    auto* key = new TsRegKey();
    key->root = base.root;
    key->folded = folded;
    key->access = access;
    key->wait = wait;
    openKeys().insert(key);
    return key;
}

// Copies value data to the caller as the registry does: the size alone, or the data when it fits.
long deliverData(const std::string& bytes, void* data, unsigned* dataBytes) {
    if (!data) {
        if (dataBytes) *dataBytes = static_cast<unsigned>(bytes.size());
        return TsReg::Success;
    }
    if (!dataBytes) return TsReg::InvalidParameter;
    if (*dataBytes < bytes.size()) {
        *dataBytes = static_cast<unsigned>(bytes.size());
        return TsReg::MoreData;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    *dataBytes = static_cast<unsigned>(bytes.size());
    return TsReg::Success;
}

}  // namespace

TsHKey tsRegCurrentUser() { return predefinedKey(1); }
TsHKey tsRegLocalMachine() { return predefinedKey(2); }

TsString tsRegStorePath() { return tsPalJoin(storeFolder(), u"registry.sqlite"); }

int tsRegOpenKeyCount() { return static_cast<int>(openKeys().size()); }

void tsRegInjectFault(TsRegOperation operation, long code, int skip) { faults().push_back({operation, code, skip}); }
void tsRegClearFaults() { faults().clear(); }

long tsRegBeginBatch(bool waitWhenBusy) {
    Store& s = store();
    if (s.batchDepth > 0) {
        ++s.batchDepth;
        return TsReg::Success;
    }
    long code = TsReg::Success;
    sqlite3* db = connection(waitWhenBusy, code);
    if (!db) return code;
    if (int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) return codeOf(rc);
    s.batchDepth = 1;
    s.batchFailure = TsReg::Success;
    return TsReg::Success;
}

long tsRegEndBatch(bool commit) {
    Store& s = store();
    if (s.batchDepth <= 0) return TsReg::InvalidParameter;
    if (!commit && s.batchFailure == TsReg::Success) s.batchFailure = TsReg::RequestAborted;
    if (--s.batchDepth > 0) return s.batchFailure;
    long code = s.batchFailure;
    if (code == TsReg::Success) {
        int rc = sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
        code = codeOf(rc);
    }
    if (code != TsReg::Success) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    s.batchFailure = TsReg::Success;
    ++s.writes;
    return code;
}

long tsRegStoreStatus(TsString* cause) {
    long code = TsReg::Success;
    if (!connection(true, code) && cause) *cause = TsString(store().problem);
    return code;
}

TsString tsRegStoreProblem() {
    TsString cause;
    if (tsRegStoreStatus(&cause) == TsReg::Success) return TsString();
    return TsString::format(u"The settings store \"%s\" cannot be used: %s.", tsRegStorePath(), cause);
}

long tsRegOpenKeyEx(TsHKey root, const TsString& subKey, unsigned /*options*/, unsigned access, TsHKey* result,
                    bool waitWhenBusy) {
    if (!result) return TsReg::InvalidParameter;
    *result = nullptr;
    long code = TsReg::Success;
    if (takeFault(TsRegOperation::Open, code)) return code;
    if (!isValidKey(root)) return TsReg::InvalidHandle;
    std::string folded;
    if ((code = resolvePath(*root, subKey, folded, nullptr)) != TsReg::Success) return code;
    sqlite3* db = connection(waitWhenBusy, code);
    if (!db) return code;
    if (findKey(db, root->root, root->folded) != TsReg::Success) return TsReg::KeyDeleted;
    if ((code = findKey(db, root->root, folded)) != TsReg::Success) return code;
    *result = newHandle(*root, folded, access, waitWhenBusy);
    return TsReg::Success;
}

static long createKey(TsHKey root, const TsString& subKey, unsigned access, TsHKey* result, unsigned* disposition,
                      bool waitWhenBusy) {
    if (!result) return TsReg::InvalidParameter;
    *result = nullptr;
    long code = TsReg::Success;
    if (takeFault(TsRegOperation::Create, code)) return code;
    if (!isValidKey(root)) return TsReg::InvalidHandle;
    std::string folded;
    std::vector<PathName> chain;
    if ((code = resolvePath(*root, subKey, folded, &chain)) != TsReg::Success) return code;
    sqlite3* db = connection(waitWhenBusy, code);
    if (!db) return code;

    // An existing key opens without taking the write lock; a missing one is made in one
    // transaction that looks again, since another process may have made it meanwhile.
    bool created = false;
    code = findKey(db, root->root, folded);
    if (code == TsReg::FileNotFound) {
        Transaction txn(db);
        if ((code = txn.begun()) != TsReg::Success) return code;
        if (findKey(db, root->root, root->folded) != TsReg::Success) return TsReg::KeyDeleted;
        code = findKey(db, root->root, folded);
        created = code == TsReg::FileNotFound;
        if (created) {
            if (!root->predefined && !(root->access & TsReg::CreateSubKey)) return TsReg::AccessDenied;
            for (const PathName& p : chain) {
                Statement st(db, "INSERT INTO reg_keys(root, folded, name) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING");
                st.bind(1, root->root).bind(2, p.folded).bind(3, p.name);
                if (int rc = st.step(); rc != SQLITE_DONE) return codeOf(rc);
            }
            code = txn.commit();
        }
    }
    if (code != TsReg::Success) return code;
    if (disposition) *disposition = created ? TsReg::CreatedNewKey : TsReg::OpenedExistingKey;
    *result = newHandle(*root, folded, access, waitWhenBusy);
    return TsReg::Success;
}

long tsRegCreateKeyEx(TsHKey root, const TsString& subKey, unsigned /*reserved*/, const TsString& /*keyClass*/,
                      unsigned /*options*/, unsigned access, const void* /*security*/, TsHKey* result,
                      unsigned* disposition, bool waitWhenBusy) {
    return noteWrite(createKey(root, subKey, access, result, disposition, waitWhenBusy));
}

long tsRegCloseKey(TsHKey key) {
    if (isPredefined(key)) return TsReg::Success;
    auto it = openKeys().find(key);
    if (it == openKeys().end()) return TsReg::InvalidHandle;
    openKeys().erase(it);
    delete key;
    return TsReg::Success;
}

long tsRegGetValue(TsHKey key, const TsString& valueName, unsigned /*flags*/, unsigned* type, void* data,
                   unsigned* dataBytes) {
    long code = TsReg::Success;
    if (takeFault(TsRegOperation::GetValue, code)) return code;
    sqlite3* db = keyConnection(key, TsReg::QueryValue, code);
    if (!db) return code;
    Statement st(db, "SELECT type, data FROM reg_values WHERE root = ?1 AND key = ?2 AND folded = ?3");
    st.bind(1, key->root).bind(2, key->folded).bind(3, fold(valueName));
    int rc = st.step();
    if (rc == SQLITE_DONE) return TsReg::FileNotFound;
    if (rc != SQLITE_ROW) return codeOf(rc);
    if (type) *type = static_cast<unsigned>(st.integer(0));
    return deliverData(st.blob(1), data, dataBytes);
}

static long setValue(TsHKey key, const TsString& valueName, unsigned type, const void* data, unsigned dataBytes) {
    long code = TsReg::Success;
    if (takeFault(TsRegOperation::SetValue, code)) return code;
    if (!data && dataBytes > 0) return TsReg::InvalidParameter;
    if (!isValidKey(key)) return TsReg::InvalidHandle;
    if (!(key->access & TsReg::SetValue)) return TsReg::AccessDenied;
    sqlite3* db = connection(key->wait, code);
    if (!db) return code;
    // The key is checked inside the transaction: a value never outlives a key deleted meanwhile.
    Transaction txn(db);
    if ((code = txn.begun()) != TsReg::Success) return code;
    code = findKey(db, key->root, key->folded);
    if (code != TsReg::Success) return code == TsReg::FileNotFound ? TsReg::KeyDeleted : code;
    // A value keeps its place in the enumeration, and the case of its name, when it is rewritten.
    Statement st(db,
                 "INSERT INTO reg_values(root, key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                 "ON CONFLICT(root, key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    st.bind(1, key->root).bind(2, key->folded).bind(3, fold(valueName)).bind(4, valueName.toUtf8()).bind(5, type);
    st.bindBlob(6, data, dataBytes);
    if (int rc = st.step(); rc != SQLITE_DONE) return codeOf(rc);
    return txn.commit();
}

long tsRegSetValueEx(TsHKey key, const TsString& valueName, unsigned /*reserved*/, unsigned type, const void* data,
                     unsigned dataBytes) {
    return noteWrite(setValue(key, valueName, type, data, dataBytes));
}

long tsRegEnumValue(TsHKey key, unsigned index, char16_t* name, unsigned* nameLength, unsigned* /*reserved*/,
                    unsigned* type, void* data, unsigned* dataBytes) {
    long code = TsReg::Success;
    if (takeFault(TsRegOperation::EnumValue, code)) return code;
    if (!name || !nameLength) return TsReg::InvalidParameter;
    sqlite3* db = keyConnection(key, TsReg::QueryValue, code);
    if (!db) return code;
    long long dataVersion = -1;
    int rc = SQLITE_OK;
    if (!queryInteger(db, "PRAGMA data_version", dataVersion, rc)) return codeOf(rc);
    if (index == 0 || !key->hasSnapshot || key->snapshotDataVersion != dataVersion ||
        key->snapshotWrites != store().writes) {
        key->snapshot.clear();
        key->hasSnapshot = false;
        Statement st(db, "SELECT name, type, data FROM reg_values WHERE root = ?1 AND key = ?2 ORDER BY rowid");
        st.bind(1, key->root).bind(2, key->folded);
        while ((rc = st.step()) == SQLITE_ROW)
            key->snapshot.push_back({st.text(0), static_cast<unsigned>(st.integer(1)), st.blob(2)});
        if (rc != SQLITE_DONE) {
            key->snapshot.clear();
            return codeOf(rc);
        }
        key->hasSnapshot = true;
        key->snapshotDataVersion = dataVersion;
        key->snapshotWrites = store().writes;
    }
    if (index >= key->snapshot.size()) return TsReg::NoMoreItems;
    const TsRegEnumRow& row = key->snapshot[index];
    TsString valueName(row.name);
    if (*nameLength < valueName.length() + 1) return TsReg::MoreData;
    std::copy(valueName.str().begin(), valueName.str().end(), name);
    name[valueName.length()] = u'\0';
    *nameLength = static_cast<unsigned>(valueName.length());
    if (type) *type = row.type;
    return deliverData(row.data, data, dataBytes);
}

static long deleteValue(TsHKey key, const TsString& valueName) {
    long code = TsReg::Success;
    if (takeFault(TsRegOperation::DeleteValue, code)) return code;
    sqlite3* db = keyConnection(key, TsReg::SetValue, code);
    if (!db) return code;
    Statement st(db, "DELETE FROM reg_values WHERE root = ?1 AND key = ?2 AND folded = ?3");
    st.bind(1, key->root).bind(2, key->folded).bind(3, fold(valueName));
    if (int rc = st.step(); rc != SQLITE_DONE) return codeOf(rc);
    return sqlite3_changes(db) > 0 ? TsReg::Success : TsReg::FileNotFound;
}

long tsRegDeleteValue(TsHKey key, const TsString& valueName) {
    long code = deleteValue(key, valueName);
    // Nothing to delete is no failed write.
    return code == TsReg::FileNotFound ? code : noteWrite(code);
}

static long deleteTree(TsHKey root, const TsString& subKey) {
    if (!isValidKey(root)) return TsReg::InvalidHandle;
    if (!(root->access & TsReg::SetValue)) return TsReg::AccessDenied;
    std::string folded;
    long code = resolvePath(*root, subKey, folded, nullptr);
    if (code != TsReg::Success) return code;
    sqlite3* db = connection(root->wait, code);
    if (!db) return code;
    Transaction txn(db);
    if ((code = txn.begun()) != TsReg::Success) return code;
    code = findKey(db, root->root, folded);
    if (code != TsReg::Success) return code == TsReg::FileNotFound && folded == root->folded ? TsReg::KeyDeleted : code;
    // Names that start with the key's path and a '\' sort between "path\" and "path]" ('\' + 1),
    // byte by byte. With a subkey the key itself goes too; else only what it holds.
    const char* const keysSql =
        "DELETE FROM reg_keys WHERE root = ?1 AND ((?3 AND folded = ?2) OR ?2 = '' OR "
        "(folded >= ?2 || '\\' AND folded < ?2 || ']'))";
    const char* const valuesSql =
        "DELETE FROM reg_values WHERE root = ?1 AND (?2 = '' OR key = ?2 OR (key >= ?2 || '\\' AND key < ?2 || ']'))";
    for (const char* sql : {keysSql, valuesSql}) {
        Statement st(db, sql);
        st.bind(1, root->root).bind(2, folded);
        if (sql == keysSql) st.bind(3, subKey.isEmpty() ? 0 : 1);
        if (int rc = st.step(); rc != SQLITE_DONE) return codeOf(rc);
    }
    return txn.commit();
}

long tsRegDeleteTree(TsHKey root, const TsString& subKey) { return noteWrite(deleteTree(root, subKey)); }

long tsRegQueryString(TsHKey root, const TsString& subKey, const TsString& valueName, TsString& text) {
    TsHKey key = nullptr;
    long rc = tsRegOpenKeyEx(root, subKey, 0, TsReg::Read, &key);
    if (rc != TsReg::Success) return rc;
    unsigned type = 0, bytes = 0;
    std::u16string data;
    rc = tsRegGetValue(key, valueName, 0, &type, nullptr, &bytes);
    if (rc == TsReg::Success && type == TsReg::TypeString) {
        data.assign((bytes + 1) / 2, u'\0');
        rc = tsRegGetValue(key, valueName, 0, &type, data.data(), &bytes);
    }
    tsRegCloseKey(key);
    if (rc != TsReg::Success) return rc;
    if (type != TsReg::TypeString) return TsReg::InvalidParameter;
    data.resize(std::min<size_t>(data.size(), bytes / 2));
    if (size_t nul = data.find(u'\0'); nul != std::u16string::npos) data.resize(nul);
    text = TsString(std::move(data));
    return TsReg::Success;
}

long tsRegWriteString(TsHKey root, const TsString& subKey, const TsString& valueName, const TsString& text) {
    TsHKey key = nullptr;
    long rc = tsRegCreateKeyEx(root, subKey, 0, TsString(), 0, TsReg::Write, nullptr, &key, nullptr);
    if (rc != TsReg::Success) return rc;
    rc = tsRegSetValueEx(key, valueName, 0, TsReg::TypeString, text.c_str(),
                         static_cast<unsigned>((text.length() + 1) * sizeof(char16_t)));
    tsRegCloseKey(key);
    return rc;
}
