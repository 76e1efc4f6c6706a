/*
 * Keeps the current user's list of block libraries and moves it between memory and a key of the
 * settings store, one JSON text per library. Loading empties the list and fills it with objects
 * the list owns through raw pointers; saving writes them in list order as Library1, Library2 and
 * so on, then deletes leftover values. A library's location is stored as technology, subscription,
 * provider and relative path, from which the full path is worked out again on reading.
 */
#include "tsblock/metadata/block_library.h"

#include "host/pal/platform.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/library_json.h"
#include "tsblock/metadata/library_utils.h"
#include "tsblock/module/palisade_repository.h"

#include <filesystem>
#include <unordered_set>

namespace PAL = Morvane::Tessaro::PAL;

// ---- translated path ----

TsBlockTranslatedPath::TsBlockTranslatedPath(const TsString& relativePath, const TsString& technologyUtilized,
                                             const TsString& subscriptionType, const TsString& providerIdentifier,
                                             const bool& isFolder)
    : isFolder(isFolder),
      relativePath(relativePath),
      technologyUtilized(technologyUtilized),
      subscriptionType(subscriptionType),
      providerIdentifier(providerIdentifier) {
    // Full path and provider are derived, and toJson leaves both out; a change to the stored parts
    // must go through this constructor or setFromFullPath to keep them in step.
    fullPath = TsContentUtils::getAbsolutePath(technologyUtilized, subscriptionType, providerIdentifier, relativePath);
    TsBlockLibraryUtils::convertProviderDetailToProvider(technologyUtilized, subscriptionType, provider);
}

void TsBlockTranslatedPath::setFromFullPath(const TsString& path) {
    fullPath = path;
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as "not a folder" instead of
    // throwing.
    isFolder = !path.isEmpty() && std::filesystem::is_directory(tsPalNativePath(path), ec) && !ec;
    TsPalFileSourceInfo info;
    PAL::FileSystem::getFileSourceInfoFromFullPath(path, info);
    // An iCloud path is kept as a local one: relativePath holds the whole path, and the
    // subscription is the text "NULL", not an empty string.
    if (info.storageTechnology.equalsNoCase(u"iCloud")) {
        relativePath = path;
        technologyUtilized = u"Local";
        subscriptionType = u"NULL";
        providerIdentifier.clear();
    } else {
        relativePath = info.relativePath;
        technologyUtilized = info.storageTechnology;
        subscriptionType = info.subscriptionType;
        providerIdentifier = info.providerId;
    }
    if (technologyUtilized.contains(u"Local") && !info.isFileSource) technologyUtilized = u"Local";
    // Done after the technology has its final value, because the provider is derived from it.
    provider.clear();
    TsBlockLibraryUtils::convertProviderDetailToProvider(technologyUtilized, subscriptionType, provider);
}

// ---- library ----

namespace {

TsString stringMember(const Json::Value& value, const char* key) {
    // A missing key yields jsoncpp's null value, which is not a string, so absent and mistyped
    // members both read as empty text.
    const Json::Value& member = value[key];
    return member.isString() ? TsString(member.asString()) : TsString();
}

}  // namespace

TsBlockLibrary::TsBlockLibrary(Json::Value value) {
    if (!value.isObject()) return;
    m_backendId = stringMember(value, "BackendId");
    const Json::Value& folder = value["IsFolder"];
    m_path = TsBlockTranslatedPath(stringMember(value, "RelativePath"), stringMember(value, "TechnologyUtilized"),
                                   stringMember(value, "SubscriptionType"), stringMember(value, "ProviderIdentifier"),
                                   folder.isBool() && folder.asBool());
    const Json::Value& time = value["AccessTime"];
    if (time.isInt64()) m_lastAccessTime = time.asInt64();
}

// The caller owns the result. Only a null value gives no library; other JSON that is not an object
// gives one with default members.
TsBlockLibrary* TsBlockLibrary::createFromJson(Json::Value value) {
    if (value.isNull()) return nullptr;
    return new TsBlockLibrary(std::move(value));
}

Json::Value TsBlockLibrary::toJson() const {
    Json::Value value(Json::objectValue);
    value["BackendId"] = m_backendId.toUtf8();
    value["AccessTime"] = Json::Int64(m_lastAccessTime);
    value["RelativePath"] = m_path.relativePath.toUtf8();
    value["TechnologyUtilized"] = m_path.technologyUtilized.toUtf8();
    value["ProviderIdentifier"] = m_path.providerIdentifier.toUtf8();
    value["IsFolder"] = m_path.isFolder;
    value["SubscriptionType"] = m_path.subscriptionType.toUtf8();
    return value;
}

// ---- list ----

TsBlockLibraryList::TsBlockLibraryList(const TsBlockLibraryList& other) : std::list<TsBlockLibrary*>() {
    // Copies the libraries themselves, since each list deletes its own; sharing pointers would
    // delete them twice. Null entries are kept.
    for (const TsBlockLibrary* library : other) push_back(library ? new TsBlockLibrary(*library) : nullptr);
}

TsBlockLibraryList& TsBlockLibraryList::operator=(const TsBlockLibraryList& other) {
    if (this == &other) return *this;
    // Copied before the old libraries are deleted, so an exception while copying leaves this list
    // as it was. After the swap the local list is empty and its destructor deletes nothing.
    TsBlockLibraryList copy(other);
    reset(true);
    swap(copy);
    return *this;
}

TsBlockLibraryList::~TsBlockLibraryList() { reset(true); }

// Passing false only forgets the pointers, for a caller that has taken the libraries over.
void TsBlockLibraryList::reset(bool deleteLibraries) {
    if (deleteLibraries)
        for (TsBlockLibrary* library : *this) delete library;
    clear();
}

TsString blockLibrariesKeyPath() {
    const TsString profile = buildPalisadeProfileKeyPath();
    return profile.isEmpty() ? TsString() : profile + u"\\BlockLibraries";
}

bool TsBlockLibraryList::load() {
    reset(true);
    const TsString key = blockLibrariesKeyPath();
    // Without a profile key, loading succeeds with an empty list, whereas save reports failure.
    if (key.isEmpty()) return true;
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    std::vector<TsString> names;
    store->enumValueNames(key, names);
    for (const TsString& name : names) {
        TsString text;
        if (!store->readString(key, name, text)) continue;
        unescapeRegistryText(text);
        if (TsBlockLibrary* library = TsBlockLibrary::createFromJson(parseJsonFromTsString(text))) push_back(library);
    }
    return true;
}

bool TsBlockLibraryList::save() {
    const TsString key = blockLibrariesKeyPath();
    if (key.isEmpty()) return false;
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    // One change of the store: a failed write gives the batch up, and the stored list stays whole.
    TsPalisadeRepositoryBatch batch(store);
    if (!batch.isOpen() || !store->writeString(key, TsString(), TsString())) return false;
    // Compared without regard to case, so an existing "LIBRARY1" counts as the "Library1" just
    // written and is not deleted below.
    std::unordered_set<TsString, TsStringNoCaseHash, TsStringNoCaseEqual> written;
    int position = 0;
    for (const TsBlockLibrary* library : *this) {
        if (!library) continue;
        // Null entries use up no number: a list of A, null, B is stored as Library1 and Library2.
        const TsString name = TsString::format(u"%s%d", u"Library", ++position);
        if (!store->writeString(key, name, jsonToRegistryText(library->toJson()))) return false;
        written.insert(name);
    }
    std::vector<TsString> names;
    if (!store->enumValueNames(key, names)) return false;
    // Removes what a longer list left behind: after three libraries shrink to two, Library3 would
    // otherwise come back on the next load.
    for (const TsString& name : names)
        if (!written.count(name) && !store->deleteValue(key, name)) return false;
    return batch.commit();
}
