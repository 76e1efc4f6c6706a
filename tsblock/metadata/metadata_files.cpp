#include "tsblock/metadata/metadata_files.h"

#include "host/pal/fs.h"
#include "host/pal/sha1.h"
#include "tsblock/content/file_identity.h"
#include "tsblock/module/constants.h"
#include "tsblock/module/json_utils.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The path without the separators that end it; a path of separators alone keeps its first.
TsString withoutTrailingSeparators(const TsString& path) {
    size_t end = path.length();
    while (end > 1 && isSeparator(path[end - 1])) --end;
    return path.left(end);
}

// What a folder is on the disk, links followed; absent when it cannot be asked about.
struct FolderIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    TsString text;  // separators as '/', none at the end
};

FolderIdentity identityOf(const TsString& folder) {
    FolderIdentity id;
    id.text = withoutTrailingSeparators(folder);
    id.text.replace(u'\\', u'/');
    struct stat st;
    if (!folder.isEmpty() && stat(tsPalNativePath(folder).c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

bool sameFolder(const FolderIdentity& a, const FolderIdentity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    // Where neither is on the disk the texts decide (names of a library still to be made).
    return !a.exists && !b.exists && a.text == b.text;
}

// The names of the folders between the library folder and the path's folder, innermost first;
// false when the library folder is not above the path.
bool foldersBetween(const TsString& library, const TsString& path, std::vector<TsString>& names) {
    names.clear();
    if (library.isEmpty() || path.isEmpty()) return false;
    const FolderIdentity top = identityOf(library);
    TsString folder = tsPalParentFolder(path);
    while (!folder.isEmpty()) {
        if (sameFolder(identityOf(folder), top)) return true;
        names.push_back(tsPalFileName(folder));
        TsString parent = tsPalParentFolder(folder);
        if (parent == folder) break;  // the root: nothing above it
        folder = parent;
    }
    names.clear();
    return false;
}

bool isMetadataFolderName(const TsString& folder) {
    const TsString path = withoutTrailingSeparators(folder);
    const TsString name = tsPalFileName(path);
    if (name == TsBlockConstants::kBlocksMetadataFolder) return true;
    // Another spelling is that folder only where the file system folds case.
    return name.equalsNoCase(TsBlockConstants::kBlocksMetadataFolder) && tsContentFileSystemFoldsCase(path);
}

// The folders between the drawing's library folder and the drawing, outermost first.
std::vector<TsString> folderPart(const TsString& root, const TsString& dwgFile) {
    std::vector<TsString> names;
    const bool belowRoot = startsWithNoCase(dwgFile, root) && foldersBetween(root, dwgFile, names);
    if (!belowRoot && isMetadataFolderName(root))
        foldersBetween(tsPalParentFolder(withoutTrailingSeparators(root)), dwgFile, names);
    std::reverse(names.begin(), names.end());
    return names;
}

// Metadata files are small; a far larger file at such a path is no metadata.
constexpr std::size_t kReadLimit = std::size_t(1) << 30;

}  // namespace

TsString encodeMetadataFileNamePart(const TsString& blockName) {
    TsString out;
    for (char16_t c : blockName.str()) {
        if (c == u'/') out += u"%0047%";
        else if (c == u'\\') out += u"%0092%";
        else out += c;
    }
    return out;
}

TsString makeBlockPreviewFileName(const TsString& root, const TsString& dwgFile, const TsString& blockName,
                                  const TsString& ending) {
    TsString name;
    for (const TsString& folder : folderPart(root, dwgFile)) name += folder + u".";
    name += tsPalFileName(dwgFile) + u".";
    if (!blockName.isEmpty()) {
        name += encodeMetadataFileNamePart(blockName);
    } else {
        size_t end = name.length();
        while (end > 0 && name[end - 1] == u'.') --end;
        name = name.left(end);
    }
    return name + ending;
}

TsString metadataJsonFilePostfix(const TsString& clientId) {
    return clientId.isEmpty() ? TsString(u".json") : TsString::format(u".%s.json", clientId);
}

TsString metadataJsonFileName(const TsString& root, const TsString& dwgFile, const TsString& clientId) {
    return makeBlockPreviewFileName(root, dwgFile, TsString(), metadataJsonFilePostfix(clientId));
}

bool isPlainMetadataFileName(const TsString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (char16_t c : name.str())
        if (isSeparator(c) || c == 0) return false;
    return true;
}

TsString metadataFilePath(const TsString& folder, const TsString& recordedName) {
    return isPlainMetadataFileName(recordedName) ? TsString::format(u"%s/%s", folder, recordedName) : TsString();
}

bool startsWithNoCase(const TsString& text, const TsString& prefix) {
    if (text.length() < prefix.length()) return false;
    const TsString head = text.left(prefix.length());
    if (head == prefix) return true;
    if (!head.equalsNoCase(prefix)) return false;
    return tsContentHasSameFileKey(withoutTrailingSeparators(head), withoutTrailingSeparators(prefix));
}

bool isPathBelowFolder(const TsString& path, const TsString& folder) {
    std::vector<TsString> names;
    return foldersBetween(folder, path, names);
}

std::int64_t readFileBytes(const TsString& path, std::string& bytes) {
    if (!tsPalReadFile(path, bytes, kReadLimit)) return 0;
    return static_cast<std::int64_t>(bytes.size());
}

bool pathExists(const TsString& path) {
    struct stat st;
    return !path.isEmpty() && lstat(tsPalNativePath(path).c_str(), &st) == 0;
}

bool loadJsonFromFile(const TsString& path, Json::Value& value) {
    std::string bytes;
    if (readFileBytes(path, bytes) == 0) return false;
    try {
        Json::Reader reader;
        return reader.parse(bytes.data(), bytes.data() + bytes.size(), value);
    } catch (const std::exception&) {
        // Nesting past the reader's limit, or memory running out: no JSON it can give.
        value = Json::Value();
        return false;
    }
}

bool saveJsonToFile(const Json::Value& value, const TsString& path) {
    const std::string text = jsonToString(value);
    // A file that already holds exactly this text is left alone: an extraction that changed nothing
    // writes nothing (and syncs nothing), which a palette going over a whole library notices.
    struct stat st;
    if (lstat(tsPalNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) == text.size()) {
        std::string old;
        if (tsPalReadFile(path, old, text.size() + 1) && old == text) return true;
    }
    return tsPalWriteFileAtomic(path, text, nullptr, TsPalLinkPolicy::Replace);
}

std::string fileChecksum(const TsString& path) {
    std::string bytes;
    readFileBytes(path, bytes);
    return Morvane::Tessaro::PAL::sha1FromStringView(bytes);
}
