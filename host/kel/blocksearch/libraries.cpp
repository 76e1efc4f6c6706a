#include "host/kel/blocksearch/libraries.h"

#include "host/kel/blocksearch/index.h"
#include "host/pal/fs.h"

#include "host/kel/protocol.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"

#include <algorithm>

namespace {

// "Library1", "Library2", … below the profile's "Dialogs\Palisade\BlockLibraries": each the
// library's JSON with its double quotes written "&quot;".
TsString librariesKey() {
    TsHostApplicationServices* app = tsdbHostApplicationServices();
    TsString profile;
    if (!app->currentProfile(profile)) return TsString();
    return app->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\Dialogs\\Palisade\\BlockLibraries";
}

// Where a stored library lies on this machine: a local one at its own path; one of a synced folder
// has no local path this host can rebuild, and is left out.
TsString fullPathOf(const Json::Value& library) {
    const Json::Value tech = library["TechnologyUtilized"], rel = library["RelativePath"];
    if (!rel.isString() || rel.asString().empty()) return TsString();
    if (tech.isString() && !tech.asString().empty() && tech.asString() != "Local") return TsString();
    return tsPalAbsolutePath(TsString::fromUtf8(rel.asString()));
}

}  // namespace

std::vector<TsString> tsBlockLibraryPaths() {
    std::vector<TsString> paths;
    const TsString key = librariesKey();
    if (key.isEmpty()) return paths;
    for (int i = 1;; ++i) {
        TsString text;
        if (tsRegQueryString(TS_HKEY_CURRENT_USER, key, TsString::format(u"Library%d", i), text) != TsReg::Success) break;
        text.replace(u"&amp;", u"&");
        text.replace(u"&quot;", u"\"");
        Json::Value library;
        if (!tsKelParseJsonText(text.toUtf8(), library) || !library.isObject()) continue;
        TsString path = fullPathOf(library);
        if (!path.isEmpty()) paths.push_back(path);
    }
    return paths;
}

std::vector<TsString> tsBlockLibraryDrawings() {
    std::vector<TsString> folders, drawings;
    for (const TsString& path : tsBlockLibraryPaths()) {
        if (tsPalIsFolder(path)) folders.push_back(path);
        else if (tsPalIsFile(path)) drawings.push_back(tsPalAbsolutePath(path));
    }
    for (const TsString& d : tsBlockIndexDrawingsBelow(folders)) drawings.push_back(d);
    std::sort(drawings.begin(), drawings.end());
    drawings.erase(std::unique(drawings.begin(), drawings.end()), drawings.end());
    return drawings;
}
