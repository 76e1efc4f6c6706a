/*
 * Writes a block, chosen objects or a whole drawing to a file and then deals with the source
 * objects. runDialog copies the dialog's answers into the command's fields, and writeBlock reads
 * them, so it must run after a successful dialog. Objects and blocks are first copied into a
 * separate database that is saved as DWG or DXF, while a whole drawing goes through a scripted
 * -WBLOCK. Erasing or replacing the source objects comes last and depends on the write having
 * succeeded.
 */
#include "tsblock/insert/wblock_command.h"

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/dxf/dxffile.h"
#include "host/ed/envsettings.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/pal/fs.h"
#include "host/rx/resource.h"
#include "host/rx/sysvar.h"
#include "host/ui/messagebox.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/insert/insert_core.h"
#include "tsblock/insert/resetblock.h"
#include "tsblock/insert/var_restore.h"
#include "tsblock/module/entry.h"
#include "tsblock/module/host_dialogs.h"

#include <memory>

namespace {

constexpr const char16_t* kSaveFormatOverride = u"SAVEHOOK_SAVEFORMAT_OVERRIDE";

// Gives the fallback also when there is no variables dictionary.
short shortVariable(const char16_t* name, short fallback) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    return dict ? dict->getInt16(name, fallback) : fallback;
}

// Write lock on the current document for the scope's lifetime. The destructor undoes only a lock
// that this object obtained, and with no current document the status stays eOk.
struct DocumentLock {
    TsApDocument* doc = tsCurDoc();
    Tsro::ErrorStatus status = Tsro::eOk;
    bool locked = false;
    DocumentLock() {
        if (!doc) return;
        status = tsDocManagerPtr()->lockDocument(doc, TsAp::kWrite, nullptr, nullptr, true);
        locked = status == Tsro::eOk;
    }
    ~DocumentLock() {
        if (locked) tsDocManagerPtr()->unlockDocument(doc);
    }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
};

// Writes the whole drawing through the host's "-WBLOCK", its answers scripted.
Tsro::ErrorStatus writeWholeDrawing(const TsString& path, int saveFormat) {
    VarRestore fileDia(u"FILEDIA");
    // With FILEDIA on, the command could open a file dialog instead of taking the path from the
    // script. VarRestore puts back both variables when the function returns.
    if (shortVariable(u"FILEDIA", 0) != 0) fileDia.set(TsVarValue::ofShort(0));
    VarRestore echo(u"CMDECHO");
    echo.set(TsVarValue::ofShort(0));
    const TsString format = TsString::format(u"%d", saveFormat);
    // The override is an environment setting that outlives this call, so it is set back to -1
    // after the run whether or not the run succeeded.
    if (saveFormat != 64) tsedSetEnv(kSaveFormatOverride, format);
    CTsCommandStream stream;
    stream.appendString(u"_.-WBLOCK");
    stream.appendString(path.c_str());
    // The overwrite question comes only for an existing file with EXPERT below 2. A "_Y" sent
    // without that question would be taken as the answer to the next prompt and shift the rest.
    if (tsPalExists(path) && shortVariable(u"EXPERT", 0) < 2) stream.appendString(u"_Y");
    // A DXF target takes one more answer, the same 16 that writeBlock passes to dxfOut.
    if (isDxfPath(path.c_str())) stream.appendString(u"16");
    stream.appendString(u"*");
    // A path refused by appendString makes run return an error with nothing sent, which is
    // reported as eInvalidInput.
    const int rc = stream.run();
    if (saveFormat != 64) tsedSetEnv(kSaveFormatOverride, u"-1");
    return rc == TsRt::Normal ? Tsro::eOk : Tsro::eInvalidInput;
}

}  // namespace

int wblockVersionOfSaveFormat(int saveFormat, bool dxfTarget) { return tsdbVersionOfSaveFormat(saveFormat, dxfTarget); }

CBlockCommand::Status CWblockCommand::runDialog() {
    TsApHostBlockDialogParams params;
    TsApHostDialogBlockWrite::instance()->showDialog(&params);
    const int code = params.returnCode();
    if (code == TsApHostDialogParams::kCancel) return kCancelled;
    if (code != TsApHostDialogParams::kOk) return kFailed;
    const CBlockData& data = params.blockData();
    writeObjects = data.bWriteObjects;
    writeEntireDrawing = data.bWriteEntireDrawing;
    // The name is taken only when a block is the source; otherwise it keeps its earlier value.
    if (!writeObjects && !writeEntireDrawing) name = data.name;
    basePoint = TsGePoint3d(data.point[0], data.point[1], data.point[2]);
    objectsAction = objectsActionOf(data.postProcess);
    takeSelection(params);
    // Without a path the name serves as the target.
    targetPath = data.blockPath.isEmpty() ? data.name : data.blockPath;
    units = data.units;
    saveFormat = data.saveFormat;
    return kSuccess;
}

int CWblockCommand::writeBlock() {
    const TsString path = targetPath;
    DocumentLock lock;
    // A lock held already (by the command) is no failure; only a refused one stops the write.
    Tsro::ErrorStatus status = lock.status == Tsro::eWriteRefused ? lock.status : Tsro::eOk;
    std::unique_ptr<TsDbDatabase> written;
    TsDbObjectIdArray ordered;
    bool wrote = false;
    if (status == Tsro::eOk && writeObjects) {
        // Sorted in a copy, so sourceIds keeps its order. The same sorted list is used for the
        // write and for the erase below.
        ordered = sourceIds;
        sortIdsByDrawOrder(ordered);
        TsDbDatabase* out = nullptr;
        status = database->wblock(out, ordered, basePoint);
        written.reset(out);
        if (written) written->setInsbase(basePoint);
    } else if (status == Tsro::eOk && writeEntireDrawing) {
        status = writeWholeDrawing(path, saveFormat);
        wrote = status == Tsro::eOk;
    } else if (status == Tsro::eOk) {
        TsDbBlockTable* table = nullptr;
        if (database->getBlockTable(table, TsDb::kForRead) == Tsro::eOk) {
            if (!name.isEmpty() && table->has(name)) table->getAt(name, blockId);
            table->close();
        }
        TsDbDatabase* out = nullptr;
        status = database->wblock(out, blockId);
        written.reset(out);
    }
    // A whole drawing has already been written by the command and leaves written null, so it skips
    // this part.
    if (status == Tsro::eOk && written && !path.isEmpty()) {
        TsVarValue thumbSave;
        if (tsedGetVar(u"THUMBSAVE", thumbSave) == TsRt::Normal && thumbSave.integer > 0)
            tsdbMakeDrawingPreview(written.get(), writeObjects);
        written->setInsunits(static_cast<TsDb::UnitsValue>(units));
        // The modified flag is cleared for the save and its former value is put back afterwards,
        // also when the save fails.
        const bool modified = tsdbSetDbmod(written.get(), false);
        const bool dxf = isDxfPath(path.c_str());
        const int version = wblockVersionOfSaveFormat(saveFormat, dxf);
        status = dxf ? written->dxfOut(path, 16, version, false) : written->saveAs(path, version, false);
        tsdbSetDbmod(written.get(), modified);
        wrote = status == Tsro::eOk;
    }
    // A refused write (a read-only file, a locked drawing) is the one the user is warned of.
    if (status == Tsro::eWriteRefused) {
        MvHostMessageBox::simple(blockResString(1521), MvHostMessageBoxStyle::IconWarning);
        tsedLogNonFatalCoreErrorHelper(1521);
    } else if (!wrote) {
        const TsString why = written ? written->lastWriteMessage() : TsString();
        tsutPrintf(u"\nCannot write \"%s\": %s.", path, why.isEmpty() ? TsApInput::statusText(status) : why);
    }
    // The message above still reads from the written database, so it is released only here, before
    // the new file may be inserted as a block.
    written.reset();
    // Only a file that exists takes the objects' place: a failed write keeps them.
    if (wrote && writeObjects && objectsAction != kRetain && !ordered.empty()) {
        // Conversion follows only a successful erase; otherwise the block would be inserted on top
        // of objects that are still there.
        if (eraseObjectIds(ordered) != Tsro::eOk) tsutPrint(u"\nThe objects could not be erased.");
        else if (objectsAction == kConvert)
            replaceObjectsWithBlockReference(path.c_str(), basePoint.x, basePoint.y, basePoint.z, database,
                                             &ordered.front());
    }
    return wrote ? 0 : 2;
}

void runWblockCommand() {
    CWblockCommand command;
    const CBlockCommand::Status status = command.runDialog();
    // Taken after the dialog has closed. writeBlock locks again for itself, and the two locks are
    // released separately.
    DocumentLock lock;
    if (status == CBlockCommand::kSuccess) command.writeBlock();
}

extern "C" void WBLOCK() { runWblockCommand(); }
