/*
 * Runs block insertions that start from the command line. The prompting commands gather a path and
 * a block name, reset a shared model to on-screen placement and pass it to the insert core. An
 * insertion prepared elsewhere lies in the pending insert data, from where it is either sent to
 * the active document as a host command or carried out here, directly or by dragging. The drag
 * route works inside a transaction guard, and its outcome is left in the pending data for the
 * caller. The hand-over must be installed before the insert model can reach these routes.
 */
#include "tsblock/insert/cmdline_insert.h"

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/ui/filedialog.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/insert/insert_core.h"
#include "tsblock/insert/insert_guard.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/insert/pending_insert.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/recent/recent_block.h"

#include <memory>

namespace {

const TsContentUtils::RecentListSeam& recent() { return TsContentUtils::recentListSeam(); }

// The name of the block being redefined, for the running insertion (cleared on every way out).
class RedefiningName {
public:
    // An empty name means that nothing is being redefined, so the object can be created
    // unconditionally.
    explicit RedefiningName(const TsString& name) { TsContentUtils::setRedefiningBlockName(name); }
    ~RedefiningName() { TsContentUtils::setRedefiningBlockName(TsString()); }
    RedefiningName(const RedefiningName&) = delete;
    RedefiningName& operator=(const RedefiningName&) = delete;
};

// The command-line model as the palette's defaults leave it with point, rotation and scale on
// screen, no uniform scale, no explode, no repeat and automatic placement.
TsBlockInsertData& prepareCommandLineModel() {
    TsBlockUIFacade_Insert* model = TsInsertUIModels::instance().model(kInsertCommandLineUIModelName);
    model->insertionPointX.value = model->insertionPointY.value = model->insertionPointZ.value = 0;
    model->rotationAngle.value = 0;
    model->scaleX.value = model->scaleY.value = model->scaleZ.value = 1.0;
    model->bPointOnScreen = model->bRotationOnScreen = model->bScaleOnScreen = true;
    model->bUniformScale = false;
    model->insertionPointOnScreen.value = model->rotationOnScreen.value = model->scaleOnScreen.value = true;
    model->scaleUniform.value = model->explode.value = model->repeat.value = false;
    model->autoPlacement.value = true;
    model->savedUniformScale = false;
    model->savedScaleOnScreen = true;
    model->savedExplode = false;
    model->commandLineInsert = true;
    model->useInsertCommand = false;
    // A preference the model does not have is skipped; the others are set to false, in step with
    // the explode and repeat values above.
    for (const char16_t* key : {u"Explode", u"Repeat"})
        if (ITsBlockUIPreference* p = model->preference(key)) p->setValue(TsRxValue(false));
    return *model;
}

// A drawing file read for the block prompt, into a database of no document.
std::unique_ptr<TsDbDatabase> readForBlockList(const TsString& path) {
    auto db = std::make_unique<TsDbDatabase>(false, true);
    // This start value is what a path with none of the four known extensions ends with: no reader
    // runs, and the check below treats it as a failure.
    Tsro::ErrorStatus es = Tsro::eNotDrawingFile;
    if (TsContentUtils::isDwg(path) || TsContentUtils::isDws(path) || TsContentUtils::isDwt(path))
        es = db->readDwgFile(path, 4, true);
    else if (TsContentUtils::isDxf(path))
        es = db->dxfIn(path);
    if (es == Tsro::eOk) return db;
    // The user is told why: the path is no drawing file, and what the reader found.
    tsutPrint(u"\n" + loadBlockResourceString(1584));
    // The second line appears only when it adds something: a path of an unknown type gives just
    // the general message, while a failed read also shows the reader's own text or, without one,
    // the text of its status.
    if (es != Tsro::eNotDrawingFile || !db->lastReadMessage().isEmpty())
        tsutPrintf(u"\n%s: %s", path, db->lastReadMessage().isEmpty() ? TsApInput::statusText(es) : db->lastReadMessage());
    return nullptr;
}

}  // namespace

TsBlockInsertData* findInsertContentCommandLineUi() {
    return TsInsertUIModels::instance().model(kInsertCommandLineUIModelName);
}

// The work happens on destruction so that it follows the insertion on every way out of the
// handler. The working drawing and the block id are looked up at that moment, so the entry refers
// to the definition as the insertion left it.
TsRestoreRecentBlockItem::~TsRestoreRecentBlockItem() {
    if (!m_armed || !recent().addToRecentBlockList) return;
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsContentRecentBlock item(TsContentUtils::getDatabaseFileName(db), m_blockName);
    item.setBlockId(findBlockIdByName(m_blockName, db, false));
    // Path updates are switched off just for this one addition and on again straight after. Both
    // hooks are optional, like the list itself, and are tested before use.
    if (recent().setAllowUpdateRecentItemPath) recent().setAllowUpdateRecentItemPath(false);
    recent().addToRecentBlockList(item, true, true);
    if (recent().setAllowUpdateRecentItemPath) recent().setAllowUpdateRecentItemPath(true);
}

// ---- the hand-overs ----

bool sendCommandLineInsert() {
    TsApDocumentManager* docs = tsDocManagerPtr();
    TsApDocument* doc = docs ? docs->mdiActiveDocument() : nullptr;
    if (!doc) return false;
    // The version is set before the text is queued, because the command runs later, when the host
    // takes up the string.
    tsedInitCommandVersion(3);
    TsString text = u"_.-INSERT\n";
    // An idle document only needs its typed input cleared. In a busy one the text is preceded by
    // two cancel characters, so that the running command ends before the new one is read.
    if (doc->isQuiescent()) tsedClearCurrentInput();
    else text = TsString(u"\u0003\u0003") + text;
    return docs->sendStringToExecute(doc, text, true, false, false) == Tsro::eOk;
}

bool modelessBlockInsert() {
    TsBlockInsertData& d = pendingInsertData();
    // Declared first and therefore destroyed last: the recent list is restored after the
    // redefining name has been cleared and the insertion has finished or failed.
    TsRestoreRecentBlockItem restore;
    if (TsContentUtils::getCurDoc() && TsContentUtils::isCurDocNamed() && recent().getBlockNameInRecentList) {
        TsString stored;
        // It is armed with the spelling the list holds, and only if the block is listed already,
        // so this step adds no block that was not there before.
        if (recent().getBlockNameInRecentList(d.name, stored)) restore.arm(stored);
    }
    // Cleared before the path check, so that an early return cannot leave the success of an
    // earlier insertion in the pending data.
    d.insertSucceeded = false;
    // The source path has precedence; the block path is checked only when there is no source path.
    TsString path = d.sourcePath.isEmpty() ? d.blockPath : d.sourcePath;
    if (!d.validateBlockPathImp(path)) return false;
    RedefiningName redefining(d.redefineAnswer ? d.name : TsString());
    if (d.isDynamic) d.warningForLostUniformScale();
    // A drag reports through insertSucceeded, which it sets itself, while the direct insertion
    // returns its result; both end up in the same field.
    if (d.isDragInsert()) runModelessDragInsert();
    else d.insertSucceeded = d.insertBlockDirectly();
    return d.insertSucceeded;
}

// Brings the definition into the working drawing if needed, then either stops there, for a pure
// redefinition, or drags a reference into place. Each failure after the guard exists rolls back
// explicitly and leaves insertSucceeded false; only the end of the function commits.
void runModelessDragInsert() {
    TsBlockInsertData& d = pendingInsertData();
    const TsString name = d.name;
    d.insertSucceeded = false;
    if (name.isEmpty()) return;
    InsertTransactionGuard guard;
    TsDbDatabase* db = tsdbWorkingDatabase();
    // Only a named block inside another file is copied here. The fourth argument asks to keep an
    // existing definition, unless the block is to be redefined. A whole file is left to the later
    // steps.
    if (!d.sourcePath.isEmpty() && !d.wholeFile &&
        TsContentUtils::copyBlockRecordTo(d.sourcePath, name, db, !d.needToRedefineBlock(), d.newName) != Tsro::eOk) {
        guard.rollback();
        return;
    }
    // From here on the definition goes by its new name when one was given: block A copied under
    // the name B is dragged and looked up as B.
    const TsString used = d.newName.isEmpty() ? name : d.newName;
    if (d.redefineOption == kRedefineOnly) {
        // A whole file that cannot be loaded leaves nothing behind and is no success.
        if (!d.sourcePath.isEmpty() && d.wholeFile &&
            !TsBlockInsertData::loadBlockFromExternalFile(used, d.sourcePath, d.originalBlockPath)) {
            guard.rollback();
            return;
        }
        d.insertSucceeded = true;
    } else {
        const bool exploding = d.postProcess == kBlockPostExplode;
        unsigned result = 0;
        bool placed = DragInsertBlock(used.c_str(), d.blockPath.c_str(), d.bPointOnScreen, d.point[0], d.point[1],
                                      d.point[2], d.bScaleOnScreen, d.scale[0], d.scale[1], d.scale[2],
                                      d.bRotationOnScreen, d.rotation(), false, d.bRepeat, exploding, d.bUniformScale,
                                      d.commandLineInsert, d.bAutoPlacement, d.hasAttributes, result);
        // Stored before the result is judged, so the caller can read the code after a cancelled
        // drag too.
        d.errorCode = result;
        // An exploded drag answers true also when it was cancelled; its result tells.
        if (!placed || (exploding && result == 0)) {
            guard.rollback();
            return;
        }
        d.insertSucceeded = true;
        TsPalisadeDataChangeNotifier::notify();
        // A block taken from inside a file does not pass here; only a whole file is recorded, with
        // the original path rather than the one it was loaded from.
        if (d.wholeFile && recent().addBlockToRecentListWithService)
            recent().addBlockToRecentListWithService(nullptr, findBlockIdByName(used, db, true), d.originalBlockPath,
                                                     TsString(), true);
    }
    // The commit comes before the follow-up work, which therefore runs on the finished insertion
    // and is not undone by the guard.
    guard.commit();
    d.afterInsert();
}

void installCommandLineInsertHandOver() { setInsertHandOver({&sendCommandLineInsert, &modelessBlockInsert}); }
void removeCommandLineInsertHandOver() { setInsertHandOver({}); }

// A null request or a pending insertion without a name answers false and leaves the request
// untouched; otherwise the fields are copied, so the pending data itself is not changed.
bool tsBlockPendingInsertRequest(TsEdInsertRequest* request) {
    const TsBlockInsertData& d = pendingInsertData();
    if (!request || d.name.isEmpty()) return false;
    TsEdInsertRequest& r = *request;
    r.blockName = d.name;
    r.newName = d.newName;
    r.blockPath = d.blockPath;
    r.sourcePath = d.sourcePath;
    r.redefineOption = d.redefineOption;
    r.point = TsGePoint3d(d.point[0], d.point[1], d.point[2]);
    for (int i = 0; i < 3; ++i) r.scale[i] = d.scale[i];
    r.rotation = d.rotation();
    r.pointOnScreen = d.bPointOnScreen;
    r.scaleOnScreen = d.bScaleOnScreen;
    r.rotationOnScreen = d.bRotationOnScreen;
    r.uniformScale = d.bUniformScale;
    r.explode = d.postProcess == kBlockPostExplode;
    r.repeat = d.bRepeat;
    r.autoPlacement = d.bAutoPlacement;
    return true;
}

// ---- the commands ----

void modelessBlockInsertCommand() { modelessBlockInsert(); }

void insertContentCommand() {
    TsString path, name;
    if (!promptContentPath(path)) return;
    if (!promptBlockInFile(path, name)) return;
    // Both answers empty means there is nothing to insert. A path without a name goes on, as does
    // a name without a path, which was looked up in the working drawing.
    if (path.isEmpty() && name.isEmpty()) {
        tsutPrint(loadBlockResourceString(32822));
        return;
    }
    tsBlockInsertBlockWithModel(prepareCommandLineModel(), path, name);
}

void insertDrawingAsBlockCommand() {
    TsString path, name;
    if (!promptContentPath(path) || path.isEmpty()) return;
    // An empty path is no choice here, unlike in the content command: a file is needed to make the
    // block from.
    if (!promptBlockNameFromPath(path, name) || name.isEmpty()) return;
    tsBlockInsertSnapshotWithModel(prepareCommandLineModel(), path, name);
}

// ---- the dialogue ----

bool promptDrawingFileDialog(TsString& path) {
    path.clear();
    int rc = dlfnloop(loadBlockResourceString(32821), TsString(), u"dwg;dwt;dws;dxf", 70, path);
    // Two return codes are accepted, but neither suffices without a path, so the caller never
    // receives an empty path as a success.
    return (rc == 0 || rc == -1) && !path.isEmpty();
}

bool promptContentPath(TsString& path) {
    path.clear();
    if (tsedGetString(1, loadBlockResourceString(32798), path) != TsRt::Normal) return false;
    // The tilde is compared before trimming, so only the bare character opens the file dialog; a
    // cancelled dialog ends the command.
    if (path == u"~" && !promptDrawingFileDialog(path)) return false;
    path = TsContentUtils::trimBlanksAndQuotes(path);
    // An empty answer is a success and means the working drawing to promptBlockInFile. A caller
    // that needs a file must test for it.
    if (path.isEmpty()) return true;
    TsString found;
    // Only a regular file can be a drawing: a folder, a pipe or a device is none.
    if (TsContentUtils::FindFile(path.c_str(), found) && tsPalIsFile(found)) {
        path = found;
        return true;
    }
    tsutPrint(u"\n" + loadBlockResourceString(1584));
    return false;
}

// Repeats the prompt until a name, an empty answer or a failure ends it. The file is read only
// once a name or the list is asked for, so pressing Enter for the whole file costs no reading, and
// the database read is kept for the following rounds.
bool promptBlockInFile(const TsString& path, TsString& name) {
    std::unique_ptr<TsDbDatabase> read;
    TsDbDatabase* db = nullptr;
    if (path.isEmpty()) {
        db = tsdbWorkingDatabase();
        if (!db) return false;
    }
    const TsString prompt = loadBlockResourceString(32799);
    for (;;) {
        if (tsedInitGet(1, u"?") != TsRt::Normal) return false;
        name.clear();
        int rc = tsedGetString(1, prompt, name);
        if (rc != TsRt::Normal && rc != TsRt::Keyword) return false;
        if (rc == TsRt::Normal && name.isEmpty()) return true;
        if (!db) {
            read = readForBlockList(path);
            if (!read) return false;
            db = read.get();
        }
        // The question mark arrives as a keyword, not as a name: the blocks are listed and the
        // prompt comes again.
        if (rc == TsRt::Keyword) {
            tsedListBlocks(db);
            continue;
        }
        name = name.trimmed();
        // An answer of blanks alone counts as an empty one, with the difference that the file has
        // been read by then.
        if (name.isEmpty()) return true;
        TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
        if (table && table->has(name)) return true;
        tsutPrint(loadBlockResourceString(32824));
        return false;
    }
}

bool promptBlockNameFromPath(const TsString& path, TsString& name) {
    TsString defaultName;
    TsContentUtils::GetBlockNameFromPathName(path, defaultName);
    TsString answer;
    if (tsedGetString(1, TsString::format(loadBlockResourceString(42602), defaultName), answer) != TsRt::Normal)
        return false;
    answer = answer.trimmed();
    // Enter or an answer of blanks takes the name derived from the path, so the result is empty
    // only if that derived name is.
    name = answer.isEmpty() ? defaultName : answer;
    return true;
}
