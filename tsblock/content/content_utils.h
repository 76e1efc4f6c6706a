#pragma once
// The module's content utilities: questions about blocks, drawings, names and paths that every
// part of the module asks.

#include "host/base/tsstring.h"
#include "host/db/object.h"

#include <cstdint>
#include <set>

class TsApDocument;
class TsDbDatabase;

class TsContentUtils {
public:
    // Which block definitions a walk of a drawing leaves out beyond the ones it always does.
    class BlockFilterConditions {
    public:
        BlockFilterConditions() = default;
        // Leave out blocks whose names the host keeps for itself (the default).
        void setExcludeReservedBlocks(bool on) { m_excludeReservedBlocks = on; }
        bool getExcludeReservedBlocks() const { return m_excludeReservedBlocks; }

    private:
        bool m_excludeReservedBlocks = true;
    };

    // ---- the blocks a drawing offers ----
    // These append to ids in block-table order and never clear it. External-reference records
    // and their dependents, layouts and anonymous blocks are always left out; a non-empty name
    // filter keeps only the block of that name (ignoring case).
    static void getDwgBlocksWithFilter(TsDbDatabase* db, const TsString& nameFilter, TsDbObjectIdArray& ids,
                                       const BlockFilterConditions& conditions);
    // The drawing of a file, through the reusable database handle; an empty path gives nothing.
    static void getDwgBlocksWithFilter(const TsString& filePath, const TsString& nameFilter, TsDbObjectIdArray& ids,
                                       const BlockFilterConditions& conditions);
    static void getDwgBlocks(TsDbDatabase* db, const TsString& nameFilter, TsDbObjectIdArray& ids);
    static void getDwgBlocks(const TsString& filePath, const TsString& nameFilter, TsDbObjectIdArray& ids);
    // The working drawing's blocks, less the one open in the block editor and those an in-place
    // reference edit touches.
    static void getCurrentDwgBlocks(const TsString& nameFilter, TsDbObjectIdArray& ids);
    // Adds (by their numeric ids) the block being edited in place in the database's document,
    // and every block that holds a reference of it at any depth.
    static Tsro::ErrorStatus getRefEditImpactedBlock(TsDbDatabase* db, std::set<std::int64_t>& blocks);

    // ---- ids and names ----
    // The record's name (erased records too); empty when it cannot be opened.
    static TsString getBlockName(TsDbObjectId blockId);
    static TsDbObjectId getBlockId(TsDbDatabase* db, const TsString& name, bool rebuild);
    static TsDbObjectId getModelSpaceBlockId(TsDbDatabase* db);
    // The model-space record for an empty name, else the block of that name (the last argument
    // is not used).
    static TsDbObjectId getContentBlockId(TsDbDatabase* db, const TsString& name, bool unused);
    static TsDbObjectId getBlockIdInCurDb(const TsString& name);
    // The definition a reference (erased ones too) refers to; null when it cannot be opened.
    static TsDbObjectId getBlockIdOfBlockRef(TsDbObjectId refId);

    // ---- documents and databases ----
    // The file a database stands for: its file name, or the original drawing's for an autosave.
    static TsString getDatabaseFileName(TsDbDatabase* db);
    // The open document of a file (names that differ only in case match where the file system
    // folds case); null when none.
    static TsApDocument* getDocument(const TsString& filePath);
    static TsApDocument* getDocument(TsDbDatabase* db);
    static bool isCurDocNamed();
    static TsApDocument* getCurDoc();
    static TsDbDatabase* getCurDb();

    // ---- block properties; false or 0 when the definition cannot be opened ----
    static bool isDynamicBlock(TsDbObjectId blockId);
    static bool isAnnotativeBlock(TsDbObjectId blockId);
    static bool isExplodableBlock(TsDbObjectId blockId);
    static bool isScaleUniformBlock(TsDbObjectId blockId);
    static TsDb::UnitsValue blockInsUnit(TsDbObjectId blockId);
    // A block of a file: its flags and the drawing's own insertion units.
    static bool getBlockInformation(const TsString& filePath, const TsString& blockName, bool& explodable,
                                    bool& scaleUniform, bool& dynamic, bool& annotative, TsDb::UnitsValue& insUnits);
    // A whole drawing inserted as a block: the flags of its model space, the drawing's
    // annotative flag and units, and its geographic data.
    static bool getDrawingAsBlockInformation(const TsString& filePath, bool& explodable, bool& scaleUniform,
                                             bool& dynamic, bool& annotative, TsDb::UnitsValue& insUnits,
                                             bool& hasGeoData, TsString& geoCoordinateSystemId);
    // Refreshes the representations of a dynamic block of the working drawing; always 0.
    static int regenDynamicBlock(const TsString& blockName);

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
    // An autosave copy (".sv$").
    static bool isAutoSaveFile(const TsString& path);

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
