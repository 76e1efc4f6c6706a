/*
 * Matches cloud provider details to an identifier, reads the library list and the last used path
 * from storage, and filters drawing files by name.
 */
#include "tsblock/metadata/library_utils.h"

#include "host/pal/fs.h"
#include "tsblock/metadata/block_library.h"
#include "tsblock/module/constants.h"
#include "tsblock/module/palisade_repository.h"

namespace {
const TsString kLastAccessedLibrary(u"LastAccessedLibrary");
}  // namespace

bool TsBlockLibraryUtils::convertProviderDetailToProvider(const TsString& storageTechnology,
                                                          const TsString& subscriptionType, TsString& providerId) {
    // Each entry maps an identifier to a pair, storage technology first and subscription type
    // second; the first match in table order wins.
    for (const auto& [id, detail] : cloudProviderTable()) {
        if (detail.second.equalsNoCase(subscriptionType) && detail.first.equalsNoCase(storageTechnology)) {
            providerId = id;
            return true;
        }
    }
    return false;
}

TsArray<TsString> TsBlockLibraryUtils::getLibraryList() {
    TsBlockLibraryList list;
    list.load();
    TsArray<TsString> paths;
    for (const TsBlockLibrary* library : list) paths.push_back(library->getFullPath());
    return paths;
}

bool TsBlockLibraryUtils::setLastAccessedLibrary(const TsString& path) {
    return TsPalisadeUIRegistryUtils::write(kLastAccessedLibrary, path);
}

TsString TsBlockLibraryUtils::getLastAccessedLibrary() {
    TsString path;
    // A failed read yields the empty text, which callers cannot tell from a stored empty path.
    if (!TsPalisadeUIRegistryUtils::read(kLastAccessedLibrary, path)) return TsString();
    return path;
}

bool TsBlockLibraryUtils::isSupportedDrawingFile(const TsString& path) {
    const TsString name = tsPalFileName(path);
    if (name == u"." || name == u"..") return false;
    const size_t dot = name.rfind(u'.');
    if (dot == TsString::npos || dot == 0) return false;
    // Only the last extension counts: "Plan.v2.DWG" gives ".dwg" and passes, "plan.dwg.bak" gives
    // ".bak" and fails. Unlike listFolderDrawings, this accepts ".dwt" and refuses ".dxf".
    const TsString extension = name.mid(dot).toLower();
    return extension == u".dwg" || extension == u".dwt";
}
