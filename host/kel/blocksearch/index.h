#pragma once
// The block index of the host's search stand-in (see shape.h): per library drawing, a folder with
// "encode.cbor" and "SVG/<block name>.svg". BLOCKINDEXINGLOCAL 1 (or a variable that is missing or
// holds no short) keeps it in the host's cache, "<root>/BlockIndexCache/<version>/<path hash>";
// otherwise beside the drawing, "<folder>/.blocksMetadata/<version>/<file name>". The version is
// "<BLOCKEXTRACTORVERSION>.<BLOCKSUGGESTIONMLVERSION>", "2.2" when either is empty; the path hash
// is the SHA-1 of the path's UTF-8 bytes in upper-case hexadecimal, of the path as given.

#include "host/base/tsstring.h"
#include "host/kel/blocksearch/encodefile.h"

#include <string>
#include <vector>

class TsDbBlockTableRecord;
class TsDbDatabase;

bool tsBlockIndexUsesLocalCache();
TsString tsBlockIndexVersion();
// "<root>/BlockIndexCache"; empty when the host's root folder query fails.
TsString tsBlockIndexCacheRoot();
std::string tsBlockIndexPathHash(const TsString& path);
// The index folder of a drawing by the current settings.
TsString tsBlockIndexFolder(const TsString& drawing);
// The same by given parts: the cache root matters only with the local cache.
TsString tsBlockIndexFolderOf(const TsString& drawing, bool localCache, const TsString& cacheRoot,
                              const TsString& version);

// Whether a block's SVG can be named after it: no '/', '\' or NUL, not "." or "..", not empty.
bool tsBlockIndexSvgNameAllowed(const TsString& blockName);

// Side of the square the index's SVG pictures are fitted in.
inline constexpr int kTsBlockIndexSvgSize = 220;
// The block's picture as the index keeps it: what it draws in the host's world draw, texts left
// out, each curve a polyline (of its vertices, or of 17 samples), fitted in 220 by 220 with y down,
// in whole numbers.
std::string tsBlockIndexSvgOf(const TsDbBlockTableRecord* block, TsDbDatabase* db);

struct TsBlockIndexOutcome {
    int blocks = 0;
    int svgs = 0;
    TsString folder;
    std::vector<TsString> problems;  // pictures not written, and why
};
// Indexes the named blocks (no layout, external reference or dependent record) of one drawing.
bool tsBlockIndexDrawing(const TsString& drawing, TsBlockIndexOutcome& outcome, TsString& error);

// The drawings below the folders (".dwg" in any case), each once, walked without following a link
// into a folder already walked; absolute and lexically normal, sorted.
std::vector<TsString> tsBlockIndexDrawingsBelow(const std::vector<TsString>& folders);
