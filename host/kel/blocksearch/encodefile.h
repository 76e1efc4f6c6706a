#pragma once
// The block index's encode file, "encode.cbor": one CBOR map per drawing.
//   "version"  text   the index version it was made for
//   "pathHash" text   the drawing path's hash, as the index folder is named
//   "dwgPath"  text   the drawing's path; only in an index kept beside the drawing
//   "blocks"   array  one map per block: "name" text, "handle" text, "index" unsigned (the block's
//                     place among the drawing's indexed blocks), "code" text, "grid" 128 bytes
// The reader is a streaming one with bounds: a declared count or length beyond the bytes that are
// left is refused before anything is made for it, so a few bytes cannot ask for gigabytes.

#include "host/base/tsstring.h"
#include "host/kel/blocksearch/shape.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TsBlockIndexEntry {
    std::string name;  // UTF-8
    std::string handle;
    std::uint64_t index = 0;
    std::string code;
    TsBlockShapeGrid grid;
};

struct TsBlockEncodeFile {
    std::string version;
    std::string pathHash;
    std::optional<std::string> dwgPath;
    std::vector<TsBlockIndexEntry> blocks;
};

// An encode file is read up to this size.
inline constexpr std::size_t kTsBlockEncodeMaxBytes = std::size_t(256) << 20;

// False when libcbor cannot build the item (memory).
bool tsBlockEncodeToCbor(const TsBlockEncodeFile& file, std::string& bytes);
// Written through the host's safe writer (a temporary name beside it, then the rename).
bool tsBlockWriteEncodeFile(const TsString& path, const TsBlockEncodeFile& file, TsString& error);

// False with a reason for bytes that are not one whole encode file.
bool tsBlockDecodeCbor(std::string_view bytes, TsBlockEncodeFile& file, TsString& error);
bool tsBlockReadEncodeFile(const TsString& path, TsBlockEncodeFile& file, TsString& error);
