#pragma once
// Drawing files: DXF text, read into and written from a database. libdxflib reads the lines of
// a file and writes its groups; the groups of each object are the host's.

#include "host/base/errorstatus.h"
#include "host/base/tsstring.h"

#include <string>
#include <string_view>

class TsDbDatabase;

// The host's own application name for extended data: properties that DXF has no place for
// (annotative blocks, summary information, the kind of host objects kept as xrecords).
extern const TsString kTsDbHostAppName;  // "TSRO_HOST"

// Reads a drawing file into an empty database (made without its default content). Errors:
// eFileNotFound, eFileAccessErr, eBinaryDwgFile, eNotDrawingFile, eBadDrawingFile; message
// tells what was wrong.
Tsro::ErrorStatus tsdbDxfReadFile(const TsString& path, TsDbDatabase& into, TsString& message);
// The same for the bytes of a file.
Tsro::ErrorStatus tsdbDxfReadBytes(const std::string& bytes, TsDbDatabase& into, TsString& message);
// Writes a drawing as DXF, in the version it was read in, through the host's one safe writer: the
// file replaces the target only when it was written whole, a link is written through, the mode is
// kept. Errors: eFileAccessErr, eWriteRefused (a read-only file, a folder or a device); errorText
// (when given) receives the reason for the user.
Tsro::ErrorStatus tsdbDxfWriteFile(const TsDbDatabase& db, const TsString& path, TsString* errorText = nullptr);
// The picture a drawing stores of itself (its THUMBNAILIMAGE section), from the file's bytes without
// building a database: group by group, nothing else interpreted. False when there is none, the bytes
// are no drawing, or the section's count of bytes disagrees with its data.
bool tsdbDxfReadThumbnail(std::string_view bytes, std::string& image);
