#pragma once
// The files of a similar-block search: the drawings the host lists, where each drawing's block
// encodings lie, the file list handed to the job, the rewrite of a local-cache result so that each
// result names its drawing, and the copy of the job's report into the caller's work folder.

#include "host/base/tsstring.h"

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

// Path hash of a drawing -> the drawing's path, first path kept for a hash met twice.
using TsBlockSearchDrawingMap = std::map<std::string, TsString>;

// The drawings of the host's managed module ("tsmgdGetCurrentBlockFileList"); empty without it.
std::vector<TsString> currentBlockFileList();

// Joins path parts with one '/' between two parts, none after a part that already ends in a
// separator; empty parts add nothing.
TsString joinSearchPath(std::initializer_list<TsString> parts);
// The drawing's parent folder and file name, split at the last run of separators ('/' or '\');
// a root stays with the parent, and a path without separator has an empty parent.
void splitDrawingPath(const TsString& drawing, TsString& parent, TsString& fileName);
// "<parent>/.blocksMetadata/<version>/<file name>": the index folder beside a library drawing.
TsString drawingIndexFolder(const TsString& drawing, const TsString& version);
// "<cache root>/<version>/<path hash>": the drawing's index folder in the local cache.
TsString cachedIndexFolder(const TsString& cacheRoot, const TsString& version, const std::string& pathHash);
inline constexpr const char16_t* kEncodeFileName = u"encode.cbor";

// Writes {"files": array} to "<work folder>/filelist.json"; its path, or empty when it could not be
// written.
TsString writeSearchFileList(const Json::Value& files, const TsString& workFolder);

// Sets "dwgPath" of every result whose "dwgPathHash" the map holds, and writes the document back.
// A missing or empty file becomes {"blocks":null}; a file that holds anything but an object is
// left as the job wrote it.
void rewriteSearchResult(const TsString& resultPath, const TsBlockSearchDrawingMap& drawings);

// "reportUrl" of the payload's "data" object, empty when there is none.
TsString searchReportPath(const TsString& payload);
// Copies the report the payload names into the work folder: a file under its own name (or to the
// work folder's path when that is no folder), a folder's files (not its sub-folders); nothing is
// replaced. Only what lies below the host's job result folder is copied, regular files only, and
// no link on the way is followed. Every failure is silent.
void copySearchReport(const TsString& payload, const TsString& workFolder);
