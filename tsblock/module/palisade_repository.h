#pragma once
// The module's settings store: named string and number values below keys of the registry, one
// store on the current user's root and one on the machine's.

#include "host/base/tsstring.h"
#include "host/pal/registry.h"

#include <cstdint>
#include <vector>

class TsPalisadeRepository {
public:
    virtual ~TsPalisadeRepository() = default;
    // Key paths are relative to the store's root. Every operation answers true on success.
    virtual bool readString(TsString keyPath, TsString valueName, TsString& text) = 0;
    virtual bool readDword(TsString keyPath, TsString valueName, std::uint32_t& value) = 0;
    virtual bool writeString(TsString keyPath, TsString valueName, TsString text) = 0;
    virtual bool writeDword(TsString keyPath, TsString valueName, std::uint32_t value) = 0;
    virtual bool enumValueNames(TsString keyPath, std::vector<TsString>& names) = 0;
    virtual bool deleteValue(TsString keyPath, TsString valueName) = 0;
    // A batch: the writes until endBatch take effect together or not at all (a failed one undoes
    // them all). Batches nest. False when no batch could begin (write nothing then), or, at the end,
    // when the writes were not kept.
    virtual bool beginBatch() { return false; }
    virtual bool endBatch(bool commit) {
        (void)commit;
        return false;
    }

    // The two stores. Before the module's initialisation made them, an empty store that fails
    // every operation and leaves its outputs alone stands in.
    static TsPalisadeRepository* instance_currentUser();
    static TsPalisadeRepository* instance_localMachine();
};

// A batch of a store for one scope: given up unless committed.
class TsPalisadeRepositoryBatch {
public:
    explicit TsPalisadeRepositoryBatch(TsPalisadeRepository* store) : m_store(store), m_open(store->beginBatch()) {}
    ~TsPalisadeRepositoryBatch() {
        if (m_open) m_store->endBatch(false);
    }
    TsPalisadeRepositoryBatch(const TsPalisadeRepositoryBatch&) = delete;
    TsPalisadeRepositoryBatch& operator=(const TsPalisadeRepositoryBatch&) = delete;
    bool isOpen() const { return m_open; }
    bool commit() {
        if (!m_open) return false;
        m_open = false;
        return m_store->endBatch(true);
    }

private:
    TsPalisadeRepository* m_store;
    bool m_open;
};

// The store on a registry root.
class TsPalisadeRegistryUtils : public TsPalisadeRepository {
public:
    explicit TsPalisadeRegistryUtils(TsHKey root) : m_root(root) {}
    TsHKey root() const { return m_root; }

    bool readString(TsString keyPath, TsString valueName, TsString& text) override;
    bool readDword(TsString keyPath, TsString valueName, std::uint32_t& value) override;
    // An empty value name writes nothing: the call only creates the key.
    bool writeString(TsString keyPath, TsString valueName, TsString text) override;
    bool writeDword(TsString keyPath, TsString valueName, std::uint32_t value) override;
    // The names of the key's values, in the registry's order. False when the key cannot be opened,
    // or when the enumeration ended early (the names read until then are kept).
    bool enumValueNames(TsString keyPath, std::vector<TsString>& names) override;
    // An empty value name deletes nothing: the call only creates the key.
    bool deleteValue(TsString keyPath, TsString valueName) override;
    // Batches of the host's registry (one for both roots: the store is one file).
    bool beginBatch() override;
    bool endBatch(bool commit) override;

private:
    TsHKey m_root;
};

// Makes the two registry stores (initialisation), replacing whatever store each held.
void createPalisadeRegistryStores();

// A key below the current profile, "<user product key>\Profiles\<profile>\<below>", created when
// missing; empty when there is no current profile (none set, or an empty name).
TsString buildCurrentProfileKeyPath(const TsString& below);

// The key of the current profile's dialog settings, "<user product key>\Profiles\<profile>" and
// "Dialogs\Palisade", created when missing; empty when there is no current profile.
TsString buildPalisadeProfileKeyPath();

// Single values below the current profile's dialog settings, through the current-user store.
// Without a current profile they fail.
class TsPalisadeUIRegistryUtils {
public:
    static bool read(const TsString& valueName, TsString& value);
    static bool write(const TsString& valueName, const TsString& value);
    static bool read(const TsString& valueName, std::uint32_t& value);
    static bool write(const TsString& valueName, std::uint32_t value);
};
