// Content utilities: the state of the running command and insertion, redefinition, file names,
// modification times, the machine's identity and the usage trace.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/ed/paste.h"
#include "host/pal/filesource.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "host/rx/usagetrace.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_identity.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_reactors.h"

namespace {

// Holds what is known about the running command and insertion, and answers from it whether a block
// is being modified or may be redefined. One process-wide ModuleState, reached through state(), is
// written by the setters and read by the queries, so answers are only as current as the last
// setter call. Block times come from an installed source or the default lookup, with the drawing
// file's time as fallback. Other methods split file names, identify the machine, check the sync
// folder and send usage records.
struct ModuleState {
    TsContentUtils::CommandState command;
    bool insertingDirectly = false;
    bool dragInsertingDrawing = false;
    TsString redefiningBlockName;
    TsContentUtils::BlockModifyTimeSource modifyTimes;
};

ModuleState& state() {
    // Built on the first call, so the state is ready even when another file's static initialiser
    // asks for it.
    static ModuleState s;
    return s;
}

// The extension as the file-system path rule finds it: from the last '.', except in names that
// begin with their only dot and in "." and "..".
TsString pathExtension(const TsString& fileName) {
    if (fileName == u"." || fileName == u"..") return TsString();
    size_t dot = fileName.rfind(u'.');
    // The result keeps its dot: "door.dwg" gives ".dwg", while ".dwg" gives an empty text because
    // its only dot comes first.
    if (dot == TsString::npos || dot == 0) return TsString();
    return fileName.mid(dot);
}

const TsString kWayPointBlock(u"WayPoint.Block");
const TsString kStateBlock(u"State.Block");
const TsString kWayPointLibrary(u"WayPoint.BlockLibrary");
const TsString kStateLibrary(u"State.BlockLibrary");

// The tracer is shared and filled one step at a time, so way point and state must be set before
// the attribute, and the record ended before it is submitted. T selects the addAttribute overload.
template <class T>
void traceStepByStep(const TsString& wayPoint, const TsString& stateName, const char16_t* name, T value) {
    TsUsqUtil* tracer = tsusqUtil();
    tracer->setWayPoint(wayPoint);
    tracer->setState(stateName);
    tracer->addAttribute(TsString(name), value);
    tracer->endRecord(0);
    tracer->submit(0);
}

}  // namespace

// ---- the running command and insertion ----

void TsContentUtils::setCommandState(const CommandState& command) { state().command = command; }
// A reference to the live state: what it shows changes with the next setCommandState. Copy it to
// keep a command's values.
const TsContentUtils::CommandState& TsContentUtils::commandState() { return state().command; }
const TsString& TsContentUtils::getActiveCommandName() { return state().command.activeCommandName; }
bool TsContentUtils::isInsertCmd() { return state().command.insert; }
// A paste source path counts as well as the flag, so this can be true before or after the command
// state says paste.
bool TsContentUtils::isPaste() { return state().command.paste || !tsedGetInsertPasteSourceFilePath().isEmpty(); }
bool TsContentUtils::isCopyCmd() { return state().command.copy; }
bool TsContentUtils::isDropGeomCmd() { return state().command.dropGeom; }
bool TsContentUtils::isBlockCmd() { return state().command.block; }
bool TsContentUtils::isInWBlock() { return state().command.wblock; }
bool TsContentUtils::isRenameCmd() { return state().command.rename; }
bool TsContentUtils::isBCloseCmd() { return state().command.blockClose; }
bool TsContentUtils::isSavingCmd() { return state().command.saving; }
bool TsContentUtils::isBReplaceCmd() { return state().command.blockReplace; }

bool TsContentUtils::isExecuteToolCmd() { return getActiveCommandName().equalsNoCase(u"EXECUTETOOL"); }

bool TsContentUtils::isBConvertCmd() {
    const TsString& name = getActiveCommandName();
    return name.equalsNoCase(u"BSEARCH") || name.equalsNoCase(u"BCONVERTDLG") || name.equalsNoCase(u"DETECTCONVERT");
}

bool TsContentUtils::isInsertingBlockDirectly() { return state().insertingDirectly; }
void TsContentUtils::setIsInsertingBlockDirectly(bool on) { state().insertingDirectly = on; }
bool TsContentUtils::isDragInsertingDrawingDirectly() { return state().dragInsertingDrawing; }
void TsContentUtils::setisDragInsertingDrawingDirectly(bool on) { state().dragInsertingDrawing = on; }
TsString TsContentUtils::redefiningBlockName() { return state().redefiningBlockName; }
void TsContentUtils::setRedefiningBlockName(const TsString& name) { state().redefiningBlockName = name; }

bool TsContentUtils::isInCommandModifyBlock() {
    // A named redefinition overrides the command tests below, so even an insert or a paste counts
    // as modifying while the name is set. The name must be set back to empty afterwards.
    if (!state().redefiningBlockName.isEmpty()) return true;
    if (isInsertCmd() || isPaste() || !tsedGetInsertPasteSourceFilePath().isEmpty() || isCopyCmd() ||
        isExecuteToolCmd() || isDropGeomCmd() || isBReplaceCmd() || isSavingCmd())
        return false;
    // Modifying is the default: a command that is not listed above, or no command at all, gives
    // true.
    return true;
}

bool TsContentUtils::isBlockCanBeRedefined(const char16_t* filePath, const char16_t* blockName) {
    TsDbDatabase* db = getCurDb();
    if (!db || !getCurDoc()) return false;
    const TsString path(filePath);
    // The current drawing cannot be the source of its own block's redefinition. The comparison
    // ignores case.
    if (getCurDocFileName().equalsNoCase(path)) return false;
    TsVarValue trace;
    if (tsedGetVar(u"TRACEMODE", trace) == TsRt::Normal && trace.isInteger() && trace.integer == 2) return false;
    TsString name(blockName);
    // Without a block name the file name stands in for it: "C:\lib\door.dwg" gives "door", which
    // is then looked up in the current drawing.
    if (name.isEmpty()) {
        size_t sep = path.findLastOf(u"\\/");
        name = sep == TsString::npos ? path : path.mid(sep + 1);
        TsString ext = pathExtension(name);
        if (!ext.isEmpty()) name.replace(ext, TsString());
    }
    return hasBlockDefinition(name, db);
}

TsContentUtils::BlockRedefineMode TsContentUtils::get_BLOCKREDEFINEMODE_sysvar_value() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    // 1 is used both without a dictionary and as the default passed to it. The stored number is
    // cast as it stands, with no range check.
    return static_cast<BlockRedefineMode>(dict ? dict->getInt16(u"BLOCKREDEFINEMODE", 1) : 1);
}

// ---- file names ----

TsString TsContentUtils::getFileNameWithExt(const TsString& path) {
    TsString p = path;
    // Works on a copy, so both separators can be treated alike. "C:\lib\door.dwg" gives
    // "door.dwg", and a path that ends in a separator gives an empty text.
    p.replace(u'\\', u'/');
    size_t sep = p.rfind(u'/');
    return sep == TsString::npos ? p : p.mid(sep + 1);
}

TsString TsContentUtils::getFileNameWithoutExt(const TsString& path) {
    TsString name = getFileNameWithExt(path);
    size_t dot = name.rfind(u'.');
    // Cuts at the last dot only: "a.b.dwg" gives "a.b". Unlike pathExtension, a leading dot
    // counts, so ".dwg" gives an empty text.
    return dot == TsString::npos ? name : name.left(dot);
}

TsString TsContentUtils::getCurDocFileName() {
    TsApDocument* doc = getCurDoc();
    // Empty means either no document or one not yet named; callers cannot tell the two apart.
    return doc && !doc->isUnnamed() ? doc->fileName() : TsString();
}

// ---- modification times ----

void TsContentUtils::setBlockModifyTimeSource(BlockModifyTimeSource source) {
    // An installed source replaces the default lookup entirely; passing an empty one brings the
    // default back.
    state().modifyTimes = std::move(source);
}

namespace {
// Block times are seconds since 1970: so is the drawing file's time they fall back to.
std::int64_t fileTimeSeconds(const TsString& path) { return TsFileModTime::getFileModifyTime(path) / 1000000000LL; }
}  // namespace

std::int64_t TsContentUtils::getBlockModifyTime(TsDbObjectId blockId) {
    TsDbDatabase* db = blockId.database();
    if (!db) return 0;
    std::int64_t time = 0;
    const BlockModifyTimeSource& source = state().modifyTimes;
    // If an installed source returns false, lookupBlockModifyTime is not tried; the file's time is
    // used instead. The time value counts only when the call returns true.
    if (source ? source(blockId, time) : lookupBlockModifyTime(blockId, time)) return time;
    return fileTimeSeconds(getDatabaseFileName(db));
}

std::int64_t TsContentUtils::getBlockModifyTime(const TsString& filePath, const TsString& blockName) {
    if (!filePath.isEmpty()) {
        // The block's own time can be found only while its drawing is open as a document. If it is
        // not open, or has no such block, the file's time answers for it.
        if (!blockName.isEmpty())
            if (TsApDocument* doc = getDocument(filePath)) {
                TsDbObjectId id = findBlockIdByName(blockName, doc->database(), true);
                if (!id.isNull()) return getBlockModifyTime(id);
            }
        return fileTimeSeconds(filePath);
    }
    TsApDocument* doc = getCurDoc();
    // Without a path the current document is meant. 0 stands for no block name, no document or no
    // such block.
    if (blockName.isEmpty() || !doc) return 0;
    TsDbObjectId id = findBlockIdByName(blockName, doc->database(), true);
    return id.isNull() ? 0 : getBlockModifyTime(id);
}

// ---- machine ----

TsString TsContentUtils::GetClientId() {
    static TsString clientId;
    // Only a non-empty id is kept, so a failed or empty read is tried again on the next call
    // instead of being remembered.
    if (!clientId.isEmpty()) return clientId;
    TsString read;
    if (TsPalisadeRepository::instance_localMachine()->readString(u"SOFTWARE\\Microsoft\\Cryptography", u"MachineGuid",
                                                                 read))
        clientId = read;
    return clientId;
}

bool TsContentUtils::isReservedBlock(const TsString& blockName) {
    // A temporary record that is never added to a database; it exists only so that the host can
    // apply its own rule to the name.
    TsDbBlockTableRecord record;
    record.setName(blockName);
    return record.hasReservedName();
}

TsString TsContentUtils::getBlockSyncFolderDefault() {
    TsString folder;
    return TsHostApplicationServices::current()->defaultBlockSyncFolder(folder) ? folder : TsString();
}

bool TsContentUtils::isBlockSyncFolderCustomizedToLocal() {
    TsVarValue v;
    TsString folder = tsedGetVar(u"BLOCKSYNCFOLDER", v) == TsRt::Normal && v.isString() ? v.text : TsString();
    // Case is ignored only where the file system folds it: elsewhere another spelling is another folder.
    return isLocalPath(folder) && !tsContentHasSameFileKey(folder, getBlockSyncFolderDefault());
}

bool TsContentUtils::isLocalPath(const TsString& path) {
    TsPalFileSourceInfo info;
    // A path the platform cannot classify counts as not local.
    return tsPalGetFileSourceInfoFromFullPath(path, info) && info.storageTechnology == u"Local";
}

// ---- usage trace ----

void TsContentUtils::logBlockIntAttribute(const char16_t* name, int value) {
    // Widened to long long so that the tracer's integer overload is chosen.
    traceStepByStep(kWayPointBlock, kStateBlock, name, static_cast<long long>(value));
}

void TsContentUtils::logBlockStringAttribute(const char16_t* name, const TsString& value) {
    // Text goes out in a single trace call, not through the step-by-step helper used for numbers
    // and flags.
    tsusqUtil()->trace(kWayPointBlock, kStateBlock, TsString(name), value);
}

void TsContentUtils::logBlockLibraryIntAttribute(const char16_t* name, int value) {
    traceStepByStep(kWayPointLibrary, kStateLibrary, name, static_cast<long long>(value));
}

void TsContentUtils::logBlockLibraryStringAttribute(const char16_t* name, const TsString& value) {
    tsusqUtil()->trace(kWayPointLibrary, kStateLibrary, TsString(name), value);
}

void TsContentUtils::logBlockLibraryBoolAttribute(const char16_t* name, bool value) {
    // Passed on as bool, without the cast used for integers, so the attribute is recorded as a
    // flag and not as a number.
    traceStepByStep(kWayPointLibrary, kStateLibrary, name, value);
}
