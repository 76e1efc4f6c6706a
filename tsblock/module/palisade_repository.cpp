/*
 * Carries settings calls down to the registry, where each read, write, listing or delete opens its
 * key, acts and closes it again, so no key handle outlives a call. Two global stores, one per
 * root, are owned here and handed out as raw pointers. Dialog settings are layered on top: the
 * current profile's name is read from the user store, a key path is built from it and the key
 * created, and then a single value is read or written there.
 */
#include "tsblock/module/palisade_repository.h"

#include "host/rx/appservices.h"

#include <algorithm>
#include <memory>

namespace {

constexpr unsigned kReadAccess = 0x20019;
constexpr unsigned kWriteAccess = 0x20006;
// In bytes, so it holds 260 UTF-16 units; kNameBufferLength below counts units instead.
constexpr unsigned kReadBufferBytes = 520;
constexpr unsigned kNameBufferLength = 1024;

// Fails every operation and leaves its outputs alone.
class TsPalisadeRepositoryEmpty : public TsPalisadeRepository {
public:
    bool readString(TsString, TsString, TsString&) override { return false; }
    bool readDword(TsString, TsString, std::uint32_t&) override { return false; }
    bool writeString(TsString, TsString, TsString) override { return false; }
    bool writeDword(TsString, TsString, std::uint32_t) override { return false; }
    bool enumValueNames(TsString, std::vector<TsString>&) override { return false; }
    bool deleteValue(TsString, TsString) override { return false; }
};

std::unique_ptr<TsPalisadeRepository> gCurrentUser;
std::unique_ptr<TsPalisadeRepository> gLocalMachine;

TsPalisadeRepository* storeOrEmpty(std::unique_ptr<TsPalisadeRepository>& store) {
    if (!store) store = std::make_unique<TsPalisadeRepositoryEmpty>();
    return store.get();
}

// A key opened for one operation, closed on every way out.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey() {
        // Stays null when opening failed, and then there is nothing to close.
        if (m_key) tsRegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    // Open an object once only: a second open would overwrite m_key without closing the first
    // handle.
    bool openForRead(TsHKey root, const TsString& path) {
        return tsRegOpenKeyEx(root, path, 0, kReadAccess, &m_key, true) == TsReg::Success;
    }
    // Creates the key when it is missing.
    bool openForWrite(TsHKey root, const TsString& path) {
        // Filled by the call but not looked at, since a new key and an existing one are treated
        // alike.
        unsigned disposition = 0;
        return tsRegCreateKeyEx(root, path, 0, TsString(), 0, kWriteAccess, nullptr, &m_key, &disposition, true) ==
               TsReg::Success;
    }
    TsHKey get() const { return m_key; }

private:
    TsHKey m_key = nullptr;
};

}  // namespace

TsPalisadeRepository* TsPalisadeRepository::instance_currentUser() { return storeOrEmpty(gCurrentUser); }
TsPalisadeRepository* TsPalisadeRepository::instance_localMachine() { return storeOrEmpty(gLocalMachine); }

// Replacing a store destroys the old one, so a pointer fetched from the instance functions before
// this call must not be used after it.
void createPalisadeRegistryStores() {
    gCurrentUser = std::make_unique<TsPalisadeRegistryUtils>(TS_HKEY_CURRENT_USER);
    gLocalMachine = std::make_unique<TsPalisadeRegistryUtils>(TS_HKEY_LOCAL_MACHINE);
}

bool TsPalisadeRegistryUtils::readString(TsString keyPath, TsString valueName, TsString& text) {
    OpenedKey key;
    if (!key.openForRead(m_root, keyPath)) return false;
    std::u16string buffer(kReadBufferBytes / 2, u'\0');
    unsigned bytes = kReadBufferBytes;
    unsigned type = 0;
    long rc = tsRegGetValue(key.get(), valueName, 0, &type, buffer.data(), &bytes);
    if (rc == TsReg::MoreData) {
        // Asked again once, with the size the first answer reported.
        text.clear();
        // Rounds up so that an odd byte count still fits: 7 bytes get 4 units, which is 8 bytes.
        buffer.assign((bytes + 1) / 2, u'\0');
        rc = tsRegGetValue(key.get(), valueName, 0, &type, buffer.data(), &bytes);
    }
    // A failure leaves text as it was, unless the second request had already cleared it.
    if (rc != TsReg::Success) return false;
    // Rounds down to whole units, and the minimum keeps a reported size larger than the buffer
    // from growing it.
    buffer.resize(std::min<size_t>(buffer.size(), bytes / 2));
    // The stored size normally counts the terminator: "abc" from writeString is 8 bytes, read as 4
    // units and cut to 3 here.
    if (size_t nul = buffer.find(u'\0'); nul != std::u16string::npos) buffer.resize(nul);
    text = TsString(std::move(buffer));
    return true;
}

bool TsPalisadeRegistryUtils::readDword(TsString keyPath, TsString valueName, std::uint32_t& value) {
    // Cleared first: a shorter value fills only part of the number.
    value = 0;
    OpenedKey key;
    // A failure from here on leaves value at 0, not at a default the caller had put there.
    if (!key.openForRead(m_root, keyPath)) return false;
    unsigned bytes = sizeof(value);
    unsigned type = 0;
    return tsRegGetValue(key.get(), valueName, 0, &type, &value, &bytes) == TsReg::Success;
}

bool TsPalisadeRegistryUtils::writeString(TsString keyPath, TsString valueName, TsString text) {
    OpenedKey key;
    if (!key.openForWrite(m_root, keyPath)) return false;
    // Comes after the open on purpose: buildCurrentProfileKeyPath passes an empty name just to
    // have the key created.
    if (valueName.isEmpty()) return true;
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    return tsRegSetValueEx(key.get(), valueName, 0, TsReg::TypeString, text.c_str(),
                           static_cast<unsigned>((text.length() + 1) * sizeof(char16_t))) == TsReg::Success;
}

bool TsPalisadeRegistryUtils::writeDword(TsString keyPath, TsString valueName, std::uint32_t value) {
    OpenedKey key;
    if (!key.openForWrite(m_root, keyPath)) return false;
    if (valueName.isEmpty()) return true;
    return tsRegSetValueEx(key.get(), valueName, 0, TsReg::TypeDword, &value, sizeof(value)) == TsReg::Success;
}

bool TsPalisadeRegistryUtils::enumValueNames(TsString keyPath, std::vector<TsString>& names) {
    // Cleared before the key is opened, so names from an earlier call do not survive a failure.
    names.clear();
    OpenedKey key;
    if (!key.openForRead(m_root, keyPath)) return false;
    char16_t name[kNameBufferLength];
    for (unsigned index = 0;; ++index) {
        // Set again on each pass, because the call replaces it with the length of the name it
        // found.
        unsigned length = kNameBufferLength;
        unsigned type = 0;
        long rc = tsRegEnumValue(key.get(), index, name, &length, nullptr, &type, nullptr, nullptr);
        if (rc == TsReg::NoMoreItems) return true;
        // Any other answer ends the walk: the same index would only fail again.
        if (rc != TsReg::Success) return false;
        names.emplace_back(name, length);
    }
}

bool TsPalisadeRegistryUtils::deleteValue(TsString keyPath, TsString valueName) {
    OpenedKey key;
    if (!key.openForWrite(m_root, keyPath)) return false;
    if (valueName.isEmpty()) return true;
    return tsRegDeleteValue(key.get(), valueName) == TsReg::Success;
}

bool TsPalisadeRegistryUtils::beginBatch() { return tsRegBeginBatch(true) == TsReg::Success; }

bool TsPalisadeRegistryUtils::endBatch(bool commit) { return tsRegEndBatch(commit) == TsReg::Success; }

TsString buildCurrentProfileKeyPath(const TsString& below) {
    TsString profiles = TsHostApplicationServices::current()->userProductRegistryKey() + u"\\Profiles";
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    // The name is the unnamed value of the Profiles key. With "Work" there and "Dialogs\Palisade"
    // as below, the path ends in "\Profiles\Work\Dialogs\Palisade".
    TsString profile;
    // An unnamed profile cannot name a key: it counts as none.
    if (!store->readString(profiles, TsString(), profile) || profile.isEmpty()) return TsString();
    TsString path = profiles + u"\\" + profile + u"\\" + below;
    // The empty value name makes this create the key only. Its result is not checked: the path is
    // returned even if creation failed, and the caller's own read or write then reports the
    // trouble.
    store->writeString(path, TsString(), TsString());
    return path;
}

TsString buildPalisadeProfileKeyPath() { return buildCurrentProfileKeyPath(u"Dialogs\\Palisade"); }

namespace {
// The current-user store and the profile key; false without a current profile, so that nothing
// lands in the root of the user's settings.
bool profileStore(TsPalisadeRepository*& store, TsString& path) {
    // Built anew at each call, so a change of the current profile takes effect with the next read
    // or write.
    path = buildPalisadeProfileKeyPath();
    store = TsPalisadeRepository::instance_currentUser();
    return !path.isEmpty();
}
}  // namespace

bool TsPalisadeUIRegistryUtils::read(const TsString& valueName, TsString& value) {
    TsPalisadeRepository* store;
    TsString path;
    // The order matters: profileStore fills store and path, and the read runs only when it found a
    // profile. Even a read can create the profile's dialog key on the way.
    return profileStore(store, path) && store->readString(path, valueName, value);
}

bool TsPalisadeUIRegistryUtils::write(const TsString& valueName, const TsString& value) {
    TsPalisadeRepository* store;
    TsString path;
    return profileStore(store, path) && store->writeString(path, valueName, value);
}

bool TsPalisadeUIRegistryUtils::read(const TsString& valueName, std::uint32_t& value) {
    TsPalisadeRepository* store;
    TsString path;
    // Without a current profile value keeps what it held; once the registry store is reached, a
    // failed read leaves 0.
    return profileStore(store, path) && store->readDword(path, valueName, value);
}

bool TsPalisadeUIRegistryUtils::write(const TsString& valueName, std::uint32_t value) {
    TsPalisadeRepository* store;
    TsString path;
    return profileStore(store, path) && store->writeDword(path, valueName, value);
}
