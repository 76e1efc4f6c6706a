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
// Writes a drawing as DXF, in the version it was read in (or the one given, "AC1015" to "AC1032"),
// through the host's one safe writer: the file replaces the target only when it was written whole,
// a link is written through, the mode is kept. Errors: eFileAccessErr, eWriteRefused (a read-only
// file, a folder or a device); errorText (when given) receives the reason for the user.
Tsro::ErrorStatus tsdbDxfWriteFile(const TsDbDatabase& db, const TsString& path, TsString* errorText = nullptr,
                                   const std::string& version = std::string());
// The DXF version a drawing version code of the host names, as this host writes it: 33 "AC1032"
// (R2018), 31 "AC1027", 29 "AC1024", 27 "AC1021", 25 "AC1018", 23 "AC1015" (R2000); older codes
// (21 R14, 16 R12) as R2000, newer ones as R2018; 0 and below: empty (the drawing's own).
std::string tsdbDxfVersionOfCode(int versionCode);
// The version code of a file format code of the host's save dialogs: 1 R12 DXF (16), 8 R14 (21),
// 12 and 13 R2000 (23), 24 and 25 R2004 (25), 36 and 37 R2007 (27), 48 and 49 R2010 (29), 60 and
// 61 R2013 (31), any other (64 among them) R2018 (33). A DXF file is never written as R14 and a
// DWG file never as R12: those give 33.
int tsdbVersionOfSaveFormat(int saveFormat, bool dxf);
// The picture a drawing stores of itself (its THUMBNAILIMAGE section), from the file's bytes without
// building a database: group by group, nothing else interpreted. False when there is none, the bytes
// are no drawing, or the section's count of bytes disagrees with its data.
bool tsdbDxfReadThumbnail(std::string_view bytes, std::string& image);
