#pragma once
// The module's low-level insertion operations: a drawing file loaded as a block definition, a
// reference inserted programmatically or dragged into place through the host's drag-insert,
// references queued for regeneration, block names asked for, locked-layer objects filtered out,
// and the insert error dialogs.

#include "host/base/errorstatus.h"
#include "host/db/objectid.h"
#include "host/ed/resbuf.h"
#include "host/ui/taskdialog.h"

class TsDbBlockReference;
class TsDbBlockTableRecord;
class TsDbDatabase;
class TsDbSymbolTableRecord;

// Codes of these operations.
namespace TsInsertCoreError {
constexpr unsigned kNoNameOrLoadFailed = 67;
constexpr unsigned kLockRefused = 68;
constexpr unsigned kUnreadable = 69;
constexpr unsigned kAttributes = 70;
constexpr unsigned kExplode = 71;
}  // namespace TsInsertCoreError

extern "C" {
// 0, or the code of the step that failed.
unsigned LoadBlockDefFromFile(TsDbDatabase* db, const char16_t* blockName, const char16_t* filePath);
TsDbObjectId* insertBlock(TsDbObjectId* result, TsDbDatabase* db, const char16_t* blockName, const char16_t* filePath,
                          double x, double y, double z, double scaleX, double scaleY, double scaleZ, double rotation,
                          bool explode, bool& attributesNeedInput, unsigned& errorCode, bool worldCoordinates);
bool DragInsertBlock(const char16_t* blockName, const char16_t* filePath, bool pointOnScreen, double x, double y,
                     double z, bool scaleOnScreen, double scaleX, double scaleY, double scaleZ, bool rotationOnScreen,
                     double rotation, bool wholeFileStar, bool repeat, bool explode, bool uniform,
                     bool commandLineInsert, bool autoPlacement, bool& reserved, unsigned& result);
void replaceObjectsWithBlockReference(const char16_t* path, double x, double y, double z, TsDbDatabase* db,
                                      const TsDbObjectId* drawOrderOf);
int DoTaskDialog(const char16_t* id, const MvHostTaskDialogKeyValue* pairs, int count, void* owner);
void showInsertErrorMessage(unsigned code);
bool isDxfPath(const char16_t* path);
}

// The drawing's current annotation scale added to a reference of it.
Tsro::ErrorStatus addCurrentAnnotationScale(TsDbDatabase* db, TsDbObjectId refId);
// Gives a reference (open for write, in a drawing) an attribute for every attribute definition of
// its block that is not constant, with the definition's extended data; variable tells that one of
// them is neither constant nor preset. After the first, the sequence end takes the reference's
// properties.
Tsro::ErrorStatus appendBlockAttributes(TsDbBlockReference* ref, const TsDbBlockTableRecord* btr, bool& variable);
Tsro::ErrorStatus queueBlkRefsForRegen(TsDbBlockTableRecord* block, TsDbObjectIdArray* tableIds);
void regenAfterBlockInsert(const TsString& blockName);
Tsro::ErrorStatus eraseObjectIds(const TsDbObjectIdArray& ids);
Tsro::ErrorStatus getBlockName(const TsString& prompt, TsString& name);
Tsro::ErrorStatus listBlockNames(TsString& name);
Tsro::ErrorStatus filterLockedLayerObjects(TsDsName& selectionSet, bool showDialog);
bool browseDrawingFile(const TsString& title, const TsString& types, TsString& path);
// A new copy of the record's name (freed with delete[]); null and the status when it cannot be read.
Tsro::ErrorStatus getSymbolRecordNameCopy(const TsDbSymbolTableRecord* record, char16_t** name);
// The block name replaceObjectsWithBlockReference takes from a written drawing's path.
TsString blockNameOfWrittenFile(const TsString& path);
