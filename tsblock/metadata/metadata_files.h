#pragma once
// The files of the metadata cache beside library drawings: one naming function for every cache file
// of a drawing, and the few file functions every reader and writer of the cache uses.
//
// A drawing D belongs to a library folder L. Its cache files are named
//     <folder part><file name of D>[.<block name>]<ending>
// where the folder part names every folder between L and D's folder, outermost first, each followed
// by ".", so that same-named drawings in different sub-folders of one library keep apart; a drawing
// directly in L has none. '/' and '\' in a block name are written as "%0047%" and "%0092%": no
// cache file lies outside the cache folder.

#include "host/base/tsstring.h"

#include <json/json.h>

#include <cstdint>
#include <string>

// The name of a cache file of the drawing. root is the folder the cache belongs to (a library folder
// or an output folder) or the library's metadata folder itself: the library folder is root when the
// drawing begins with it (startsWithNoCase) and lies below it, else root's parent when root is a
// folder named ".blocksMetadata" and the drawing lies below that parent; with neither the name has no
// folder part. An empty block name names the drawing's own files: the text loses its trailing dots
// before the ending (".json", ".png", ".<key>.png", ".metadata"...). Never fails, never throws.
TsString makeBlockPreviewFileName(const TsString& root, const TsString& dwgFile, const TsString& blockName,
                                  const TsString& ending);

// The JSON ending of a client id: ".json", or ".<id>.json".
TsString metadataJsonFilePostfix(const TsString& clientId);
// The drawing's metadata JSON name kept by that root.
TsString metadataJsonFileName(const TsString& root, const TsString& dwgFile, const TsString& clientId);

// '/' and '\' of a block name as "%0047%" and "%0092%".
TsString encodeMetadataFileNamePart(const TsString& blockName);
// A file name the cache records (a "URL") that may be joined to the cache folder: one name, not "."
// or "..", without a separator.
bool isPlainMetadataFileName(const TsString& name);
// The folder joined with the recorded name; empty when the name is not plain (such a file counts as
// missing).
TsString metadataFilePath(const TsString& folder, const TsString& recordedName);

// The text begins with the prefix: the same characters, or the same but for case where the file
// system there does not tell case apart. The test is on the text: no separator is needed after the
// prefix.
bool startsWithNoCase(const TsString& text, const TsString& prefix);
// The path lies below the folder: one of the folders above it (compared by what they are on the disk
// where both exist, else by their text) is the folder. Never throws; stops at the top of the path.
bool isPathBelowFolder(const TsString& path, const TsString& folder);

// The bytes of a regular file (at most 1 GiB; a folder, FIFO or device is refused without waiting);
// the number read, 0 with an empty buffer for every failure.
std::int64_t readFileBytes(const TsString& path, std::string& bytes);
// Anything is at the path (a file, a folder, a link, also a dangling one). Never throws: a path that
// cannot be asked about counts as absent.
bool pathExists(const TsString& path);
// The file parsed whole by the classic reader (comments allowed, any value at the root). False for a
// missing, empty or unreadable file and for text that is not JSON, whatever the reason (nesting past
// the reader's limit too): never an exception.
bool loadJsonFromFile(const TsString& path, Json::Value& value);
// The value as compact JSON text, written whole or not at all (a link at the path is replaced, not
// followed); a regular file that holds that text already is not written again. False when it could
// not be written; an older file then stays as it was.
bool saveJsonToFile(const Json::Value& value, const TsString& path);
// The SHA-1 text of the file's bytes, 40 lower-case hexadecimal digits; a file that cannot be read
// has the checksum of no bytes.
std::string fileChecksum(const TsString& path);
