#pragma once
// BLOCK: defines or redefines a block from objects chosen in the Block Definition dialog, then
// keeps, deletes or replaces them by a reference of the block.

#include "host/db/hyperlink.h"
#include "host/db/idmapping.h"
#include "host/db/objectid.h"
#include "host/ge/vector.h"

#include <memory>
#include <string>

class TsDbDatabase;
class ITsHostHlinkDialog;
class TsApHostBlockDialogParams;

class CBlockCommand {
public:
    enum Status : int { kSuccess = 0, kCancelled = 1, kFailed = 2 };
    enum ObjectsAction : int { kRetain = 0, kConvert = 1, kDelete = 2 };

    // In the working database, or in the one given.
    explicit CBlockCommand(TsDbDatabase* db = nullptr);
    virtual ~CBlockCommand();
    CBlockCommand(const CBlockCommand&) = delete;
    CBlockCommand& operator=(const CBlockCommand&) = delete;

    virtual Status runDialog();
    // Builds or rebuilds the block. A failure takes back what it had done (the block emptied by a
    // redefinition among it), so that the block and the source objects stay as they were.
    Status makeBlockTableRecord();
    Status processSourceObjects();

    int objectsAction = kRetain;
    int iconKind = 1;
    TsDbDatabase* database;
    TsString name;
    TsString iconText;
    TsString description;
    TsGePoint3d basePoint;  // in the current UCS
    TsDbObjectIdArray sourceIds;
    TsDbObjectId blockId;
    int units = 0;
    std::string iconBytes;
    TsDbIdMapping idMapping;
    bool explodable = true;
    bool uniformScale = false;
    bool openInBlockEditor = true;
    bool annotative = false;
    bool matchOrientation = false;
    std::unique_ptr<_HLINK> hyperlink;
    ITsHostHlinkDialog* hyperlinkDialog = nullptr;

protected:
    // The objects action a dialog's post-process field gives.
    static int objectsActionOf(int postProcess);
    // The dialog's selected entities appended to the source ids; the dialog's set is freed.
    void takeSelection(const TsApHostBlockDialogParams& params);

private:
    Status buildRecord();
};

void runBlockCommand();

extern "C" {
// The BLOCK command, for the host's command of that name.
void BLOCK();
// A new empty block of that name; false when it exists, the name is invalid (told when
// showErrors is not 0) or the block cannot be made.
bool tsedMakeBlockTableRecord(const char16_t* name, TsDbDatabase* db, int showErrors);
}
