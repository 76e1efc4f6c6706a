/*
 * Handles paths and files for a similar-block search, before and after the job runs. Beforehand it
 * fetches the host's drawing list, builds the index folder paths and writes the list the job
 * reads. Afterwards it puts drawing paths into the result JSON and copies the job's report to the
 * caller. The report path comes from the job's payload, so it passes the location and link checks
 * before anything is copied. Failures end in an empty value or a plain return, and the one state
 * kept between calls is the resolved host function.
 */
#include "tsblock/suggest/search_files.h"

#include "host/pal/fs.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/module/constants.h"
#include "tsblock/module/json_utils.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

using CurrentBlockFileListFn = void (*)(std::vector<TsString>* files);
// Null until the lookup in currentBlockFileList succeeds, then kept for later calls.
CurrentBlockFileListFn gCurrentBlockFileList = nullptr;

// Reports are small (a text and a few images); a far larger file is not one.
constexpr std::size_t kReportFileLimit = std::size_t(64) << 20;

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// What lstat says: 0 missing, 'f' regular file, 'd' folder, 'l' link, 'o' anything else.
char entryKind(const TsString& path) {
    struct stat st;
    // lstat describes a link itself and not its target, which is what lets callers see links. Any
    // lstat failure, not just a missing entry, gives 0.
    if (lstat(tsPalNativePath(path).c_str(), &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return 'l';
    if (S_ISREG(st.st_mode)) return 'f';
    if (S_ISDIR(st.st_mode)) return 'd';
    return 'o';
}

// The report's absolute path when it lies below the job result folder with no link on the way
// (the folder itself included); empty otherwise.
TsString reportBelowResults(const TsString& report) {
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    if (folder.isEmpty() || report.isEmpty()) return TsString();
    folder = tsPalAbsolutePath(folder);
    TsString path = tsPalAbsolutePath(report);
    // The closing '/' makes the prefix match whole folder names: with folder "/r/out", the path
    // "/r/out2/a.png" must not pass as lying below it.
    TsString prefix = folder.endsWith(u"/") ? folder : folder + u"/";
    if (!path.startsWith(prefix) || entryKind(folder) != 'd') return TsString();
    TsString walked = folder;
    // Tests each level below the folder in turn: for "a/b.png" first "<folder>/a", then
    // "<folder>/a/b.png". Testing only the full path would miss a linked folder in the middle.
    for (const TsString& part : path.mid(prefix.length()).split(u'/')) {
        if (part.isEmpty()) continue;
        walked = tsPalJoin(walked, part);
        if (entryKind(walked) == 'l') return TsString();
    }
    return path;
}

// One regular file copied to a target that does not exist yet.
void copyRegularFile(const TsString& from, const TsString& to) {
    // A link at the target counts as existing, even one that points nowhere, so nothing is written
    // in its place.
    if (entryKind(from) != 'f' || entryKind(to) != 0) return;
    std::string bytes;
    if (!tsPalReadFile(from, bytes, kReportFileLimit)) return;
    tsPalWriteFileAtomic(to, bytes);
}

}  // namespace

std::vector<TsString> currentBlockFileList() {
    // A failed lookup leaves the pointer null, so the next call tries again and can still find a
    // managed module that was loaded later.
    if (!gCurrentBlockFileList) {
        if (void* module = getManagedModule())
            gCurrentBlockFileList = reinterpret_cast<CurrentBlockFileListFn>(dlsym(module, "tsmgdGetCurrentBlockFileList"));
    }
    std::vector<TsString> files;
    if (gCurrentBlockFileList) gCurrentBlockFileList(&files);
    return files;
}

TsString joinSearchPath(std::initializer_list<TsString> parts) {
    TsString out;
    for (const TsString& part : parts) {
        if (part.isEmpty()) continue;
        // Only the end of the text so far is examined: {"a/", "", "b"} gives "a/b", but a part
        // that itself starts with a separator keeps it, so {"a", "/b"} gives "a//b".
        if (!out.isEmpty() && !isSeparator(out[out.length() - 1])) out += u'/';
        out += part;
    }
    return out;
}

void splitDrawingPath(const TsString& drawing, TsString& parent, TsString& fileName) {
    // Scans back to just behind the last separator. For "C:\lib\door.dwg" last stops at 7, so the
    // name is "door.dwg"; first then drops to 6 and the parent is "C:\lib".
    size_t last = drawing.length();
    while (last > 0 && !isSeparator(drawing[last - 1])) --last;
    if (last == 0) {
        parent.clear();
        fileName = drawing;
        return;
    }
    fileName = drawing.mid(last);
    size_t first = last;
    while (first > 0 && isSeparator(drawing[first - 1])) --first;
    // A root ("/", "C:\") keeps its separator: it is the folder itself.
    bool root = first == 0 || (first == 2 && drawing[1] == u':');
    // "C:\door.dwg" leaves first at 2 and "/door.dwg" leaves it at 0; the extra character keeps
    // the separator, giving "C:\" and "/". Without it the parents would be "C:" and an empty text.
    parent = drawing.left(root ? first + 1 : first);
}

TsString drawingIndexFolder(const TsString& drawing, const TsString& version) {
    TsString parent, fileName;
    splitDrawingPath(drawing, parent, fileName);
    return joinSearchPath({parent, TsBlockConstants::kBlocksMetadataFolder, version, fileName});
}

TsString cachedIndexFolder(const TsString& cacheRoot, const TsString& version, const std::string& pathHash) {
    return joinSearchPath({cacheRoot, version, TsString::fromUtf8(pathHash)});
}

TsString writeSearchFileList(const Json::Value& files, const TsString& workFolder) {
    try {
        Json::Value list(Json::objectValue);
        list["files"] = files;
        TsString path = joinSearchPath({workFolder, u"filelist.json"});
        if (!writeJsonFile(path, list)) return TsString();
        if (gDebugLogging)
            logLine(TsString::format(u"%d dwg encode json files found. Dwg result json list file created in %s: ",
                                     static_cast<int>(files.size()), path));
        return path;
    } catch (...) {
        return TsString();
    }
}

void rewriteSearchResult(const TsString& resultPath, const TsBlockSearchDrawingMap& drawings) {
    Json::Value doc;
    std::string text = readTextFile(resultPath);
    if (!text.empty()) {
        // Anything the job wrote that is not an object stays as it is.
        if (!parseJsonString(text, doc) || !doc.isObject()) return;
    }
    // The non-const lookup adds a null "blocks" when there is none, and turns a still null
    // document into an object.
    Json::Value& blocks = doc["blocks"];
    if (blocks.isArray()) {
        for (Json::Value& result : blocks) {
            if (!result.isObject()) continue;
            // Read without adding the member to a result that has none.
            const Json::Value hash = result.get("dwgPathHash", Json::Value());
            // asString throws for arrays and objects, so they are passed over here; a number or
            // boolean is converted to text and simply finds no drawing unless a key equals it.
            if (hash.isNull() || hash.isArray() || hash.isObject()) continue;
            auto it = drawings.find(hash.asString());
            if (it != drawings.end()) result["dwgPath"] = it->second.toUtf8();
        }
    }
    writeJsonFile(resultPath, doc);
}

TsString searchReportPath(const TsString& payload) {
    Json::Value root;
    // Looking up a member by name in a JSON value that is neither object nor null throws, hence
    // the type test before each lookup.
    if (!parseJsonString(payload.toUtf8(), root) || !root.isObject()) return TsString();
    const Json::Value& data = root["data"];
    if (!data.isObject()) return TsString();
    const Json::Value& url = data["reportUrl"];
    if (!url.isString()) return TsString();
    return TsString::fromUtf8(url.asString());
}

void copySearchReport(const TsString& payload, const TsString& workFolder) {
    TsString report = reportBelowResults(searchReportPath(payload));
    if (report.isEmpty() || workFolder.isEmpty()) return;
    switch (entryKind(report)) {
        case 'f':
            // When the work folder is no folder, its own path becomes the target, and
            // copyRegularFile then writes only if nothing exists there.
            copyRegularFile(report, entryKind(workFolder) == 'd' ? tsPalJoin(workFolder, tsPalFileName(report))
                                                                   : workFolder);
            break;
        case 'd':
            if (entryKind(workFolder) == 0) tsPalCreateFolders(workFolder, 0700);
            // Asked again because the creation may have failed, or the path may be a file or a
            // link.
            if (entryKind(workFolder) != 'd') return;
            // Sub-folders and links in the listing are dropped by copyRegularFile, which accepts
            // regular files only.
            for (const TsString& name : tsPalListFolder(report))
                copyRegularFile(tsPalJoin(report, name), tsPalJoin(workFolder, name));
            break;
        default: break;
    }
}
