#pragma once
// The module's content utilities: questions about blocks, drawings, names and paths that every
// part of the module asks.

#include "host/base/tsstring.h"
#include "host/db/object.h"
#include "host/gs/bitmap.h"
#include "host/gs/gs.h"

#include <cstdint>
#include <functional>
#include <set>

class TsApDocument;
class TsBlockInsertSourceData;
class TsContentRecentBlock;
struct TsBlockPreviewGenerationlState;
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
    // The record's name (erased records too; read in place while the one changing it holds it open
    // for write); empty when it cannot be read.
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
    // White space from both ends, then double quotes from both ends.
    static TsString trimBlanksAndQuotes(const TsString& text);
    // A path as its storage sees it, the same wherever the file is kept in step (the file-source
    // table); empty for an empty path.
    static TsString getSecureTranslatedPath(const TsString& path);
    // The same through the platform's translation (one text with the secure form here); empty for
    // an empty path.
    static TsString getTranslatedPath(const TsString& path);
    static TsString convertToSecureTranslatedPath(const TsString& path);
    // The platform's full path of a path; empty for an empty path.
    static TsString getAbsolutePath(const TsString& path);
    // The local full path of a file kept by a cloud provider: the folder the platform has
    // registered for the technology, subscription and provider, with the relative path below it;
    // empty when the platform gives none.
    static TsString getAbsolutePath(const TsString& technologyUtilized, const TsString& subscriptionType,
                                    const TsString& providerIdentifier, const TsString& relativePath);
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
    // The block may enter the recent list: it can be read (erased ones too, and in place while it
    // is open for write) and is no layout, no anonymous block, no external reference, overlay or
    // record of one.
    static bool isValidBTRToTrackRecent(TsDbObjectId blockId);
    // BLOCKMRULIST, 50 when it cannot be read.
    static int getBlockMRUListCount();

    // ---- the running command and insertion ----
    // What the tracking editor reactor found the outermost command to be: its name without
    // leading and trailing blanks, '.', '_' and '-', and its kind. Cleared when it ends.
    struct CommandState {
        TsString activeCommandName;
        bool insert = false;        // INSERT, CLASSICINSERT, DDINSERT, *ModelessBlockInsert, INSERTCONTENT
        bool paste = false;         // PASTECLIP, PASTEORIG
        bool copy = false;          // COPY
        bool dropGeom = false;      // DROPGEOM
        bool block = false;         // BLOCK
        bool wblock = false;        // WBLOCK
        bool rename = false;        // RENAME
        bool blockClose = false;    // BCLOSE
        bool saving = false;        // SAVE, SAVEAS, QSAVE
        bool blockReplace = false;  // -BREPLACE, REPLACEFROMUI
    };
    static void setCommandState(const CommandState& state);
    static const CommandState& commandState();
    static const TsString& getActiveCommandName();
    static bool isInsertCmd();
    // Also while the host reports a paste's source file.
    static bool isPaste();
    static bool isCopyCmd();
    static bool isDropGeomCmd();
    static bool isBlockCmd();
    static bool isInWBlock();
    static bool isRenameCmd();
    static bool isBCloseCmd();
    static bool isSavingCmd();
    static bool isBReplaceCmd();
    static bool isExecuteToolCmd();
    static bool isBConvertCmd();

    static bool isInsertingBlockDirectly();
    static void setIsInsertingBlockDirectly(bool on);
    static bool isDragInsertingDrawingDirectly();
    static void setisDragInsertingDrawingDirectly(bool on);
    // The block whose definition the running insertion replaces; empty when none.
    static TsString redefiningBlockName();
    static void setRedefiningBlockName(const TsString& name);
    // A change of a block definition comes from a command that edits blocks (not an insert, a
    // paste, a copy, a tool, dropped geometry, a block replace or a save), or from a redefinition.
    static bool isInCommandModifyBlock();
    // The working drawing has a block that a block of that file may redefine: not the drawing's
    // own file, not while TRACEMODE is 2. An empty block name stands for the file's name.
    static bool isBlockCanBeRedefined(const char16_t* filePath, const char16_t* blockName);

    // BLOCKREDEFINEMODE: how an insertion settles a name the drawing has already.
    enum BlockRedefineMode : short {
        kRedefineModeKeepExisting = 0,
        kRedefineModeAskInDialog = 1,
        kRedefineModeAskOnCommandLine = 2,
    };
    // BLOCKREDEFINEMODE, 1 when it cannot be read.
    static BlockRedefineMode get_BLOCKREDEFINEMODE_sysvar_value();

    // ---- file names ----
    // The text after the last separator ('\' read as '/'); the whole text without one.
    static TsString getFileNameWithExt(const TsString& path);
    // The same without its last extension.
    static TsString getFileNameWithoutExt(const TsString& path);
    // The current document's file; empty without a document or when it was never saved.
    static TsString getCurDocFileName();

    // ---- modification times ----
    // Seconds since 1970: the time the tracking reactors recorded for the block, else its drawing
    // file's last-write time.
    static std::int64_t getBlockModifyTime(TsDbObjectId blockId);
    // A block of a file: its time in the open document of the file, else the file's time. An
    // empty path stands for the current document (0 when the block is not there).
    static std::int64_t getBlockModifyTime(const TsString& filePath, const TsString& blockName);
    // Seam for tests: fills the time of a block when one is recorded, in place of the tracking
    // reactors' record (null: the record again).
    using BlockModifyTimeSource = std::function<bool(TsDbObjectId blockId, std::int64_t& time)>;
    static void setBlockModifyTimeSource(BlockModifyTimeSource source);

    // ---- machine and folders ----
    // The machine's identity from the machine-wide settings, read once it reads; empty otherwise.
    static TsString GetClientId();
    // The block name is one the host keeps for itself.
    static bool isReservedBlock(const TsString& blockName);
    // The host's default folder of synced blocks; empty when the host has none.
    static TsString getBlockSyncFolderDefault();
    // BLOCKSYNCFOLDER names a local folder other than the default one.
    static bool isBlockSyncFolderCustomizedToLocal();
    // The platform keeps the file on this machine (storage technology "Local").
    static bool isLocalPath(const TsString& path);

    // ---- usage trace ----
    static void logBlockIntAttribute(const char16_t* name, int value);
    static void logBlockStringAttribute(const char16_t* name, const TsString& value);
    static void logBlockLibraryIntAttribute(const char16_t* name, int value);
    static void logBlockLibraryStringAttribute(const char16_t* name, const TsString& value);
    static void logBlockLibraryBoolAttribute(const char16_t* name, bool value);

    // ---- copies between drawings ----
    // Copies a block definition of one drawing into another. keepExisting keeps a definition of
    // the same name the destination has (else it is redefined); a new name that differs from
    // the block's other than in case copies it under that name. The destination's document is
    // locked for the copy: a refused lock is returned and nothing is copied. 3 for a null
    // database; other failures are the host's.
    static Tsro::ErrorStatus copyBlockRecordToDb(TsDbDatabase* source, TsDbDatabase* destination,
                                                 TsDbObjectId& blockId, bool keepExisting, const TsString& newName);
    // The same for a block of a file: the handle's status when it cannot be opened, 3 when the
    // block is not in it, 0 without copying when the file is the destination.
    static Tsro::ErrorStatus copyBlockRecordTo(const TsString& sourcePath, const TsString& blockName,
                                               TsDbDatabase* destination, bool keepExisting, const TsString& newName);
    // A block copied into a drawing enters the recent list (addBlockToRecentListWithService with
    // the database, the new definition, the source file, the source block's name and keep an empty
    // name). Seam for tests: another recorder in its place (null: the recent list again).
    using CopiedBlockRecorder = std::function<void(TsDbDatabase* db, TsDbObjectId blockId, const TsString& filePath,
                                                   const TsString& blockName, bool keepEmptyName)>;
    static void setCopiedBlockRecorder(CopiedBlockRecorder recorder);
    // What an insertion tells the recent list; the module's initialise connects it to the list
    // and its unload empties it (tests may put hooks of their own). Every hook may be empty
    // (nothing is told). An insertion opens a transaction, reverts the items added in it when it
    // is rolled back, and ends it.
    struct RecentListSeam {
        std::function<void()> startAddingTransaction;
        std::function<void()> revertItemsAddedInTransaction;
        std::function<void()> endAddingTransaction;
        // A whole file is being inserted as a block.
        std::function<void(const TsString& filePath)> setInsertingWholeExternalFileName;
        // A block inserted from a file (database, block, source file, name, keep an empty name).
        std::function<void(TsDbDatabase* db, TsDbObjectId blockId, const TsString& filePath, const TsString& name,
                           bool keepEmptyName)>
            addBlockToRecentListWithService;
        // A drawing file inserted and exploded (or written), with its block when there is one.
        std::function<void(const TsString& filePath, TsDbObjectId blockId)> addWblockFilePathToRecentList;
        // The working drawing's recent list holds a block of its file of that name: true, with the
        // name as the list stores it.
        std::function<bool(const TsString& blockName, TsString& storedName)> getBlockNameInRecentList;
        // Adds an entry to the working drawing's recent list: to the host list, to the drawing's own.
        std::function<void(TsContentRecentBlock& item, bool addToHost, bool addToDrawing)> addToRecentBlockList;
        // Whether an entry's path may be rewritten to the drawing its block was copied from.
        std::function<void(bool allow)> setAllowUpdateRecentItemPath;
    };
    static void setRecentListSeam(RecentListSeam seam);
    static const RecentListSeam& recentListSeam();

    // Reads a drawing file as a whole-file block into an insert model. flags: 2 not explodable,
    // 8 scales uniformly, 16 dynamic, 32 has geographic data, 64 geographic coordinate systems
    // differ. The model's geographic read decides the result; false when the file cannot be read.
    static bool BlockPropertiesFromBlockPath(TsBlockInsertSourceData& data, const char16_t* path, unsigned long& flags);
    // Tells the user that the drawings' geographic coordinate systems differ; its link opens the
    // help topic.
    static void ShowMismatchGeoCSTaskDialog();

    // ---- previews: bitmaps the caller owns and deletes, null when there is no picture ----
    // The picture the drawing file stores of itself; the size and colour are not used.
    static HBITMAP getDwgCachedBitmap(const TsString& path, int width, int height, const TsGsColor* background);
    // The stored picture, else the model space rendered.
    static HBITMAP GenerateDwgBitmap(const TsString& path, int width, int height, const TsGsColor* background);
    // The file read into a database of its own and its model space rendered.
    static HBITMAP GenerateRefinedDwgBitmap(const TsString& path, int width, int height, const TsGsColor* background);
    static HBITMAP generateModelSpaceBitmap(TsDbDatabase* db, int width, int height, const TsGsColor* background);
    // A block of a file (the whole drawing for an empty name).
    static HBITMAP getBlockBitmap(const TsString& path, const TsString& blockName, int width, int height,
                                  const TsGsColor& background, bool usePalette,
                                  TsBlockPreviewGenerationlState* state = nullptr);
    // A block rendered by the graphics system. With a state it is drawn in passes of about 100 ms:
    // each unfinished pass answers null with the state pending, and the caller calls again with the
    // same state until it is not; a state whose block is gone is cleared.
    static HBITMAP getBlockBitmap(TsDbObjectId blockId, int width, int height, const TsGsColor* background,
                                  bool usePalette, TsBlockPreviewGenerationlState* state = nullptr);
    // The host's vector preview of a block written to the PNG path on that background; the first
    // text is not used. "*GLINTPREVIEWBGCOLOR" is as it was afterwards, whatever happened.
    static bool makeBlockPreviewByGLINT(const TsString& unused, TsDbObjectId blockId, const TsString& pngPath,
                                        int width, int height, int red, int green, int blue);

    // ---- how previews are made ----
    // 1: the vector preview. Set once: from "Palisade_USEGLINTFORPREVIEW" when it is set (1 is on;
    // anything else, also a text that is no number or one out of range, is off), else on while
    // "*PALISADE_PREVIEWGENMETHOD" is below 2.
    static int& useGlintPreviewFlag();
    // What the setting and the variable say now (useGlintPreviewFlag keeps the first answer).
    static int readGlintPreviewSetting();
    static bool useGlintToGeneratePreview();
    static void setUseGlintToGeneratePrview(bool on);
    // "*PALISADE_PREVIEWGENMETHOD" as its reactor last read it; 0 when there is no such variable.
    static int getPreviewGenerateMethod();
    static bool isCurrentVisualStyle2DWireframe();
    // A distant, point, spot or web light in the drawing.
    static bool drawingContainsLights(TsDbDatabase* db);
    // An empty path, the working drawing's file, or the unnamed drawing's name.
    static bool isCurrentDrawing(const TsString& path);
    static bool isCurrentDwgValidFor2DGlintPreview();
    // True: the graphics system renders the block; false: the vector preview is made.
    static bool use3DgsForBlockPreview(const TsString& path, const TsString& blockName);
    // Detaches and destroys the reactors of the two preview variables (the module unloads).
    static void removePreviewSettingReactors();

    // ---- settings and folders ----
    static TsString getEnvironmentVariableValue(const TsString& name);
    // A block the palette never shows: reserved names, external references and their records,
    // layouts and anonymous blocks, the block in the block editor, blocks an in-place edit touches.
    static bool isSystemBlock(TsDbObjectId blockId);
    static bool isSystemBlockInCurDb(const TsString& blockName);
    // The machine-wide "BlockRecentOnBoardingFolder" and "BlockOnBoardingFolder".
    static TsString getBlockRecentOnBoardingFolder();
    static TsString getBlockOnBoardingFolder();
    // "*PALISADE_USELOCALSERVER" as its reactor last read it (3 without the variable).
    static int getLocalServerUage();
    static bool useLocalServerForMetadata();
    // The folder exists; the path is trimmed of blanks and double quotes and taken with one '/'
    // at its end ('\' is a character of file names here).
    static bool isFolderPathExisted(const TsString& path);
    // The parent folder ('/' and '\' both separate), with the platform's separator; empty for a
    // bare name.
    static TsString getParentPath(const TsString& path);
    // A block appended by a drop into its drawing (the drop code keeps them per drawing).
    static bool isDragDropTempBlock(TsDbObjectId blockId);
};

// A switch of the environment reads as on: a decimal number 1 after any blanks, whatever follows it
// (no number, or one out of the integer range, is off).
bool tsContentSettingIsOne(const TsString& text);

// Forgets where a block was inserted from.
extern "C" void tsedResetBlockOriginalFilePath(TsDbObjectId blockId);

// The drawing's model space rendered by the graphics system (the library and console code's name).
inline HBITMAP generateModelSpaceBitmap(TsDbDatabase* db, int width, int height, const TsGsColor* background) {
    return TsContentUtils::generateModelSpaceBitmap(db, width, height, background);
}
// The host's database library, loaded on demand to reach its functions by name; null until then.
void*& databaseLibraryHandle();
