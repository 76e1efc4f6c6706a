// Where a block's definition comes from and what happens to a name the drawing has already.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/symutil.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/sha1.h"
#include "host/rx/appservices.h"
#include "host/rx/lisp.h"
#include "host/ui/taskdialog.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/insert/insert_data.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/module/block_service.h"


namespace {

using Holder = TsDbDatabaseData<TsBlockOriginalFilepathDataManager::Records>;
// Holds the source records of each database. It can be null, which exists() and
// removeOriginalFileInfo() test for; the other accessors go through instance().
std::unique_ptr<Holder> gRecords;

// Keeps the last 10 characters of the hash text. blockSnapshotNames() counts on that length when
// it shortens a block name.
TsString shortHash(const TsString& text) { return tsPalSha1Text(text).right(10); }

// A snapshot file can be named with or without its block's name, so either form is accepted,
// ignoring case.
bool snapshotOf(const TsString& fileName, const TsString& blockName, const TsString& path, std::int64_t time) {
    TsString named, unnamed;
    blockSnapshotNames(blockName, path, time, named, unnamed);
    return fileName.equalsNoCase(named) || fileName.equalsNoCase(unnamed);
}

// A null database or a table that cannot be opened answers false, so callers treat the name as
// free.
bool blockTableHas(TsDbDatabase* db, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> table(db ? db->blockTableId() : TsDbObjectId(), TsDb::kForRead);
    return table && table->has(name);
}

// Asks what to do with a name that is already defined. newName is written only for the third
// button; a dialog that cannot be loaded, or is closed in another way, counts as cancel.
int duplicateNameDialog(const TsString& blockName, TsString& newName) {
    const int count = GetAlreadyDefinedNumber(blockName);
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsString candidate;
    // Finds the first free numbered name before the dialog is loaded, because the dialog's text
    // shows it. If "Door (1)" exists and "Door (2)" does not, "Door (2)" is offered. Without a
    // database the first candidate is taken.
    for (int k = 1;; ++k) {
        candidate = TsString::format(u"%s (%d)", blockName, k);
        if (!db || !blockTableHas(db, candidate)) break;
    }
    MvHostTaskDialog dialog;
    if (!dialog.load(kMvHostTaskDialogSource, u"TsAuthEnviron.InsertDupNameBlock",
                     {{u"BlockName", blockName}, {u"Number", TsString::format(u"%d", count)}, {u"NewName", candidate}}))
        return TsDuplicateAnswer::kCancel;
    dialog.setCommonButtons(8);
    switch (dialog.show(nullptr)) {
        case MvHostTaskDialogButton::First: return TsDuplicateAnswer::kRedefine;
        case MvHostTaskDialogButton::Second: return TsDuplicateAnswer::kKeep;
        case MvHostTaskDialogButton::Third: newName = candidate; return TsDuplicateAnswer::kNewName;
        default: return TsDuplicateAnswer::kCancel;
    }
}

// The task dialog of a name that belongs to an external reference; false when it was not shown.
bool showXrefConflict() {
    MvHostTaskDialog dialog;
    if (!dialog.load(kMvHostTaskDialogSource, u"TsBlock.XrefConflict")) return false;
    // The button pressed does not matter: true only says that the dialog was shown, so that the
    // caller can print a text instead when it was not.
    return TsHostTaskDialogs::canShowDialogs() && (dialog.show(nullptr), true);
}

}  // namespace

// ---- the records ----

TsDbDatabaseData<TsBlockOriginalFilepathDataManager::Records>& TsBlockOriginalFilepathDataManager::instance() {
    return tsDbDatabaseDataOf(gRecords);
}

bool TsBlockOriginalFilepathDataManager::exists() { return gRecords != nullptr; }
void TsBlockOriginalFilepathDataManager::destroy() { gRecords.reset(); }

// Tests for the store and for the database's entry first, so that removing a record does not
// create either. An id without a record is simply ignored.
void TsBlockOriginalFilepathDataManager::removeOriginalFileInfo(TsDbObjectId blockId) {
    TsDbDatabase* db = blockId.database();
    if (!db || !gRecords || !gRecords->hasData(db)) return;
    gRecords->getData(db).erase(blockId);
}

// A later record replaces the earlier one of the same block. An id that belongs to no database is
// ignored.
void TsBlockOriginalFilepathDataManager::setOriginalFileInfo(TsDbObjectId blockId, const Block_Original_File_Info& info) {
    if (TsDbDatabase* db = blockId.database()) instance().getData(db)[blockId] = info;
}

// Without a record info is left as it was; isSameOriginalSourceFile() relies on this and takes an
// empty path as the sign that there is none.
bool TsBlockOriginalFilepathDataManager::getOriginalFileInfo(TsDbObjectId blockId, Block_Original_File_Info& info) {
    TsDbDatabase* db = blockId.database();
    if (!db) return false;
    Records& records = instance().getData(db);
    auto it = records.find(blockId);
    if (it == records.end()) return false;
    info = it->second;
    return true;
}

// ---- snapshots and the same-source test ----

void blockSnapshotNames(const TsString& blockName, const TsString& path, std::int64_t time, TsString& named,
                        TsString& unnamed) {
    // The key takes the time's low 32 bits, as a signed decimal.
    const TsString key = TsContentUtils::getSecureTranslatedPath(path) + TsString::format(u"%d", static_cast<std::int32_t>(time));
    // An overlong name is cut so that it still fits and stays distinguishable: 89 characters, the
    // "~" and 10 of the hash make 100. A name of 120 characters thus becomes 100 long, and one of
    // exactly 100 is kept whole.
    TsString part = blockName;
    if (part.length() > 100) part = blockName.left(89) + u"~" + shortHash(blockName);
    // Both names carry the same hash of path and time, so a changed source file gives a different
    // snapshot name.
    named = TsString::format(u"%s.%s.dwg", part, shortHash(key));
    unnamed = TsString::format(u"%s.%s.dwg", TsString(), shortHash(key));
}

// Tells whether the existing definition already comes from sourcePath, so that no question is
// needed. It compares path and time first and then looks for a snapshot relation in both
// directions. A name without a definition answers false.
bool isSameOriginalSourceFile(const TsString& blockName, const TsString& sourcePath) {
    TsDbObjectId id = findBlockIdByName(blockName, tsdbWorkingDatabase(), true);
    if (id.isNull()) return false;
    Block_Original_File_Info stored;
    TsBlockOriginalFilepathDataManager::getOriginalFileInfo(id, stored);
    // With no record the block is taken as made in the current drawing: that drawing's name and
    // the block's own modification time stand in for the stored values.
    if (stored.filePath.isEmpty()) {
        stored.filePath = TsContentUtils::getCurDocFileName();
        if (stored.filePath.equalsNoCase(sourcePath)) return true;
        stored.modifyTime = TsContentUtils::getBlockModifyTime(id);
    }
    const std::int64_t sourceTime = TsFileModTime::getFileModifyTime(sourcePath);
    if (stored.filePath.equalsNoCase(sourcePath)) {
        // The same path counts as the same source only while the file's time is unchanged.
        // Otherwise the record is out of date and is removed, but the local copy still serves the
        // snapshot tests below.
        if (sourceTime == stored.modifyTime) return true;
        TsBlockOriginalFilepathDataManager::removeOriginalFileInfo(id);
    }
    // First asks whether the given file is a snapshot of the stored source; the last line asks the
    // reverse, whether the stored source is a snapshot of the given file.
    if (snapshotOf(TsContentUtils::getFileNameWithExt(sourcePath), blockName, stored.filePath, stored.modifyTime))
        return true;
    return snapshotOf(TsContentUtils::getFileNameWithExt(stored.filePath), blockName, sourcePath, sourceTime);
}

// The order of the tests matters. The keep mode comes first and needs no look at any file; an
// identical source then keeps the definition without a question, and only after that do the asking
// modes get their turn.
int resolveDuplicateBlockName(const TsString& blockName, const TsString& sourcePath, TsString& newName) {
    const TsContentUtils::BlockRedefineMode mode = TsContentUtils::get_BLOCKREDEFINEMODE_sysvar_value();
    if (mode == TsContentUtils::kRedefineModeKeepExisting) {
        tsutPrintf(loadBlockResourceString(32782), blockName);
        return TsDuplicateAnswer::kKeep;
    }
    if (isSameOriginalSourceFile(blockName, sourcePath)) return TsDuplicateAnswer::kKeep;
    if (mode == TsContentUtils::kRedefineModeAskInDialog) return duplicateNameDialog(blockName, newName);
    if (mode == TsContentUtils::kRedefineModeAskOnCommandLine) {
        if (yorn1(TsString::format(loadBlockResourceString(29975), blockName), 0)) return TsDuplicateAnswer::kRedefine;
        // yorn1() gives false for a plain no and for a cancelled prompt alike, so the last input
        // decides between keeping the definition and stopping.
        return tsedLastInputWasCancel() ? TsDuplicateAnswer::kCancel : TsDuplicateAnswer::kKeep;
    }
    // Any remaining mode redefines without asking.
    return TsDuplicateAnswer::kRedefine;
}

// ---- the model's members ----

bool TsBlockInsertData::validateBlockPath() {
    // Checks a local copy, so the cleaned and resolved path does not come back from here; what the
    // check does to the model's members does.
    TsString path = sourcePath.isEmpty() ? blockPath : sourcePath;
    return validateBlockPathImp(path);
}

// Cleans and resolves path in place, then settles a conflict with a name the drawing already has.
// On false errorCode gives the reason, and kShown stands for a case the user has already been told
// about or has cancelled. On true the model is ready: redefineAnswer, newName and blockPath hold
// the decision.
bool TsBlockInsertData::validateBlockPathImp(TsString& path) {
    path = TsContentUtils::trimBlanksAndQuotes(path);
    const TsContentUtils::RecentListSeam& recent = TsContentUtils::recentListSeam();
    if (wholeFile && recent.setInsertingWholeExternalFileName) recent.setInsertingWholeExternalFileName(blockPath);
    if (path.isEmpty()) {
        errorCode = TsInsertError::kNoBlockPath;
        if (IsExternalReferenceBlock(name)) {
            showXrefConflict();
            errorCode = TsInsertError::kShown;
            return false;
        }
        // With no path and no definition, the block name itself is tried as the name of a dwg or
        // dxf file.
        if (!hasBlockDefinition(name) && sourcePath.isEmpty()) {
            TsString file = TsDbSymbolUtilities::pathNameFromSymbolName(name, u"dwg;dxf");
            if (!TsContentUtils::FindFile(file.c_str(), path)) return false;
            setBlockPath(path);
        }
        return true;
    }
    TsString found;
    if (!TsContentUtils::FindFile(path.c_str(), found)) {
        errorCode = TsInsertError::kFileNotFound;
        // Both paths are emptied so that the failed one is not used by a later step.
        blockPath.clear();
        originalBlockPath.clear();
        return false;
    }
    path = found;
    if (IsExternalReferenceBlock(name)) {
        TsHostApplicationServices* app = TsHostApplicationServices::current();
        // A dialog is allowed only with a user interface, outside a script and, while Lisp is
        // running, only if Lisp permits dialogs. Otherwise, or if the dialog was not shown, the
        // message goes to the command line.
        bool dialogs = app->hasUserInterface() && !app->isScriptActive() && (!tsedIsLispActive() || tsedIsDialogAllowed());
        if (!dialogs || !showXrefConflict()) tsutPrint(loadBlockResourceString(32468));
        errorCode = TsInsertError::kShown;
        return false;
    }
    // A new name has no conflict, so the redefine option does not matter.
    if (!hasBlockDefinition(name)) return true;
    switch (redefineOption) {
        case kRedefineInsertAndRedefine:
        case kRedefineOnly: redefineAnswer = true; return true;
        case kRedefineInsertKeep:
            tsutPrintf(loadBlockResourceString(32782), name);
            // With blockPath empty the insertion has only the name to go by, and so uses the
            // definition in the drawing.
            blockPath.clear();
            return true;
        case kRedefineAsk: {
            bool before = tsedInitDialog(true);
            TsString found2;
            int answer = resolveDuplicateBlockName(name, sourcePath, found2);
            // Puts back the dialog state found before the question, whatever the answer was.
            tsedInitDialog(before);
            // Emptied for every other answer: insertBlockDirectly() prefers newName, so a name
            // left over from an earlier insertion would be used again.
            newName = answer == TsDuplicateAnswer::kNewName ? found2 : TsString();
            if (answer == TsDuplicateAnswer::kRedefine) {
                redefineAnswer = true;
                return true;
            }
            if (answer == TsDuplicateAnswer::kKeep) {
                blockPath.clear();
                return true;
            }
            if (answer == TsDuplicateAnswer::kNewName) return true;
            errorCode = TsInsertError::kShown;
            return false;
        }
    }
    errorCode = TsInsertError::kShown;
    return false;
}

// Tries the numbers 1 to 9999 in the resource's pattern and stops at the first free one: with 1
// and 2 taken, the name for 3 is returned. False means that there is no pattern or no free number,
// and result is then not to be used.
bool TsBlockInsertData::findNewBlockName(TsString& result) {
    const TsString format = loadBlockResourceString(78);
    if (format.isEmpty()) return false;
    TsDbDatabase* db = tsdbWorkingDatabase();
    for (int i = 1; i <= 9999; ++i) {
        result = TsString::format(format, i);
        if (!blockTableHas(db, result)) return true;
    }
    return false;
}
