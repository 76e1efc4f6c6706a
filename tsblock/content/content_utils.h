#pragma once
// The module's content utilities: questions about blocks, drawings, names and paths that every
// part of the module asks.

#include "host/base/tsstring.h"
#include "host/db/objectid.h"

class TsContentUtils {
public:
    // ---- names and paths ----
    // The block name an insert of the drawing path gives, as the host would store it (case
    // kept); empty when the path gives none.
    static void GetBlockNameFromPathName(TsString path, TsString& name);
    // The host's file search; found is the full path (of fewer than 260 characters), else empty.
    static bool FindFile(const char16_t* fileName, TsString& found);
    static bool FindFile(const char16_t* fileName);
    // Whether a user's text is a drawing path; if so it is trimmed (blanks, then double quotes)
    // and given ".dwg" when it ends with neither ".dwg" nor ".dxf". A text with ':', '.', '\'
    // or '/' is trimmed whatever the result.
    static bool reformatPathStr(TsString& text);
    // INSNAME: the last inserted block; a leading '*' (an exploded insertion) sets exploded and
    // is removed unless it is all there is. exploded is never cleared.
    static void getINSNAMEInfo(TsString& name, bool& exploded);
    // The text names a file whose extension is DWG or DXF (any case).
    static bool isInsertDrawing(const TsString& text);
    static bool validateBlockName(const char16_t* name);
    // BLOCKNAVIGATE trimmed (blanks, then double quotes): "." as it is, else the file search's
    // full path when it finds it, else the trimmed text.
    static TsString getBlockNavigateFile();

    // ---- file types: the last four characters, ignoring case ----
    static bool isDwg(const TsString& path);
    static bool isDws(const TsString& path);
    static bool isDwt(const TsString& path);
    static bool isDxf(const TsString& path);
    static bool isDwgOrDxf(const TsString& path);

    // ---- state ----
    // An open document has this file and has been saved under a name.
    static bool isDocNamed(const TsString& path);
    // The block editor is open (BLOCKEDITOR is not 0).
    static bool isInBEdit();
    // The block editor is open on this block.
    static bool isInBEdit(TsDbObjectId blockId);
    // The block may enter the recent list: it opens (erased ones too) and is no layout, no
    // anonymous block, no external reference, overlay or record of one.
    static bool isValidBTRToTrackRecent(TsDbObjectId blockId);
    // BLOCKMRULIST, 50 when it cannot be read.
    static int getBlockMRUListCount();
};
