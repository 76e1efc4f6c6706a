#pragma once
// Block libraries the user added to the palette: a folder of drawings or a single drawing, kept by
// where it lives (storage technology, subscription, provider and the path below the provider's root)
// so that its local path can be found again on another machine or after the sync folder moved.
// The list is stored as one JSON text per library in the user's settings.

#include "host/base/tsstring.h"
#include "tsblock/content/content_tree.h"

#include <json/json.h>

#include <cstdint>
#include <list>

struct TsBlockTranslatedPath {
    TsBlockTranslatedPath() = default;
    // The full path and the provider are derived from the four texts.
    TsBlockTranslatedPath(const TsString& relativePath, const TsString& technologyUtilized,
                          const TsString& subscriptionType, const TsString& providerIdentifier, const bool& isFolder);
    TsBlockTranslatedPath(const TsBlockTranslatedPath&) = default;
    TsBlockTranslatedPath(TsBlockTranslatedPath&&) = default;
    TsBlockTranslatedPath& operator=(const TsBlockTranslatedPath&) = default;
    TsBlockTranslatedPath& operator=(TsBlockTranslatedPath&&) = default;
    ~TsBlockTranslatedPath() = default;

    // Every field from a local path, as the platform's file-source table describes it.
    void setFromFullPath(const TsString& fullPath);

    bool isFolder = false;
    TsString relativePath;        // below the provider's root; the full path for iCloud folders
    TsString technologyUtilized;  // "Local", "Dropbox", "OneDrive", ...
    TsString subscriptionType;    // "Business", "Basic", "Personal" or "NULL"
    TsString providerIdentifier;  // the provider's own id of the sync root
    TsString fullPath;            // derived
    TsString provider;            // derived: the provider table's id, empty without a row
};

class TsBlockLibrary {
public:
    TsBlockLibrary() = default;
    // A missing key gives an empty text, false or 0; a member of another type counts as missing.
    explicit TsBlockLibrary(Json::Value value);
    TsBlockLibrary(const TsBlockLibrary&) = default;
    TsBlockLibrary& operator=(const TsBlockLibrary&) = default;
    ~TsBlockLibrary() = default;

    // A new library the caller owns; null for the null value.
    static TsBlockLibrary* createFromJson(Json::Value value);
    Json::Value toJson() const;

    TsBlockTranslatedPath getPath() const { return m_path; }
    TsString getRelativePath() const { return m_path.relativePath; }
    TsString getTechnologyUtilized() const { return m_path.technologyUtilized; }
    TsString getSubscriptionType() const { return m_path.subscriptionType; }
    TsString getProviderIdentifier() const { return m_path.providerIdentifier; }
    TsString getProvider() const { return m_path.provider; }
    TsString getFullPath() const { return m_path.fullPath; }
    bool getIsFolder() const { return m_path.isFolder; }
    std::int64_t getLastAccessTime() const { return m_lastAccessTime; }
    TsString getBackendId() const { return m_backendId; }
    void setPath(const TsBlockTranslatedPath& path) { m_path = path; }
    void setLastAccessTime(std::int64_t time) { m_lastAccessTime = time; }
    void setBackendId(const TsString& id) { m_backendId = id; }

private:
    TsBlockTranslatedPath m_path;
    std::int64_t m_lastAccessTime = 0;  // the palette's; stored, never interpreted
    TsString m_backendId;               // the palette's; stored, never interpreted
};

// Owns the libraries it holds. A copy holds copies of the libraries, so every library is deleted
// exactly once, by the list that holds it.
class TsBlockLibraryList : public std::list<TsBlockLibrary*> {
public:
    TsBlockLibraryList() = default;
    TsBlockLibraryList(const TsBlockLibraryList& other);
    TsBlockLibraryList& operator=(const TsBlockLibraryList& other);
    ~TsBlockLibraryList();

    // Replaces the content by the stored libraries, in the store's order; a value that is not a
    // library's JSON is skipped. True.
    bool load();
    // Replaces the stored libraries by the list's as one change of the store: when a value cannot be
    // written, or the old ones cannot be removed, nothing changes and the answer is false.
    bool save();
    // Empties the list; with false the libraries stay alive for whoever still holds them.
    void reset(bool deleteLibraries);
};

// The store's key of the list: "<profile's Dialogs\Palisade key>\BlockLibraries"; empty without a
// current profile.
TsString blockLibrariesKeyPath();
