/*
 * Turns a name into a full path by trying places in a fixed order and stopping at the first hit.
 * tsedFindFile tries the name as it stands, then the name's own folder ignoring case, then the
 * current drawing's folder and the support path. The support folders are one shared list, filled
 * from the environment on first use; tsapSetSupportPath replaces it for later searches.
 */
#include "host/ap/findfile.h"

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"

#include <filesystem>

namespace {

std::vector<TsString>& supportPath() {
    static auto* folders = [] {
        auto* v = new std::vector<TsString>();
        TsString env = tsPalGetEnv(u"TESSARO_SUPPORT_PATH");
        for (const TsString& f : env.split(u':'))
            if (!f.trimmed().isEmpty()) v->push_back(f.trimmed());
        return v;
    }();
    return *folders;
}

// The file in a folder, by its name exactly or ignoring case; empty when it is not there.
TsString inFolder(const TsString& folder, const TsString& name) {
    TsString exact = tsPalJoin(folder, name);
    if (tsPalExists(exact)) return exact;
    TsString other = tsPalFindInFolderNoCase(folder, name);
    return tsPalExists(other) ? other : TsString();
}

// Folds "." and ".." as text, without following symbolic links; on an error the path comes back as
// given.
TsString absolute(const TsString& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(tsPalNativePath(path)), ec);
    return ec ? path : tsPalPathFromNative(p.lexically_normal().string());
}

}  // namespace

std::vector<TsString> tsapSupportPath() { return supportPath(); }
void tsapSetSupportPath(const std::vector<TsString>& folders) { supportPath() = folders; }

int tsedFindFile(const TsString& nameIn, TsString& found) {
    found.clear();
    TsString name = nameIn.trimmed();
    name.replace(u'\\', u'/');
    if (name.isEmpty()) return TsRt::Error;
    if (tsPalExists(name)) {
        found = absolute(name);
        return TsRt::Normal;
    }
    TsString folder = tsPalParentFolder(name), file = tsPalFileName(name);
    if (!folder.isEmpty()) {
        TsString hit = inFolder(folder, file);
        if (!hit.isEmpty()) {
            found = absolute(hit);
            return TsRt::Normal;
        }
        if (name.startsWith(u"/")) return TsRt::Error;  // an absolute path names one place
    }
    std::vector<TsString> folders;
    if (TsApDocument* doc = tsCurDoc())
        if (!doc->isUnnamed()) folders.push_back(tsPalParentFolder(doc->fileName()));
    for (const TsString& f : supportPath()) folders.push_back(f);
    for (const TsString& f : folders) {
        // A folder part of the name is kept below each search folder: "parts/door.dwg" with the
        // support folder "/lib" is looked for in "/lib/parts".
        TsString hit = inFolder(folder.isEmpty() ? f : tsPalJoin(f, folder), file);
        if (!hit.isEmpty()) {
            found = absolute(hit);
            return TsRt::Normal;
        }
    }
    return TsRt::Error;
}
