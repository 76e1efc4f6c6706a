// Running a prepared insertion: the route, direct or dragged insertion inside an insert guard,
// and the finishing steps.

#include "host/ap/docman.h"
#include "host/ap/xref.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/viewport.h"
#include "host/ed/print.h"
#include "host/ed/view.h"
#include "host/ge/tol.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/insert/insert_core.h"
#include "tsblock/insert/insert_data.h"
#include "tsblock/insert/insert_guard.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/insert/pending_insert.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/change_notifier.h"

#include <algorithm>
#include <cmath>

namespace {

// Each hook of the seam can be unset, so every use below tests the hook before calling it.
const TsContentUtils::RecentListSeam& recent() { return TsContentUtils::recentListSeam(); }

// On false, p keeps what it held: it is written only once the variable has been read and proved to
// be a point.
bool readPoint(const char16_t* name, TsGePoint3d& p) {
    TsVarValue v;
    if (tsedGetVar(name, v) != TsRt::Normal || v.type != TsVarType::Point) return false;
    p = TsGePoint3d(v.point[0], v.point[1], v.point[2]);
    return true;
}

bool readReal(const char16_t* name, double& value) {
    TsVarValue v;
    if (tsedGetVar(name, v) != TsRt::Normal || v.type != TsVarType::Real) return false;
    value = v.real;
    return true;
}

// An empty source path or the current drawing's own name, compared without regard to case, means
// the definition is not fetched from another file.
bool fromFile(const TsBlockInsertData& d) {
    return !d.sourcePath.isEmpty() && !d.sourcePath.equalsNoCase(TsContentUtils::getCurDocFileName());
}

// INSUNITS for the duration of a call. It is given back after the insertion and once more on the
// way out: a rollback of the insertion's undo group would take the first give-back away again.
class InsUnitsRestore {
public:
    // A variable that cannot be read leaves m_value at 0, and insertBlockDirectly() then does not
    // touch the units.
    InsUnitsRestore() {
        TsVarValue v;
        if (tsedGetVar(u"INSUNITS", v) == TsRt::Normal) m_value = static_cast<int>(v.integer);
    }
    ~InsUnitsRestore() { restore(); }
    InsUnitsRestore(const InsUnitsRestore&) = delete;
    InsUnitsRestore& operator=(const InsUnitsRestore&) = delete;
    int value() const { return m_value; }
    // m_changed records only a change the database accepted; without one, restore() writes
    // nothing.
    void set(int units) {
        if (TsDbDatabase* db = tsdbWorkingDatabase())
            m_changed = db->setInsunits(static_cast<TsDb::UnitsValue>(units)) == Tsro::eOk;
    }
    // Can be called repeatedly, because m_changed stays set and the current value is compared each
    // time. With 4 in the drawing and 6 from the source, the first call writes 4; if a rollback
    // brings 6 back, the destructor's call writes 4 again, and if not, it writes nothing.
    void restore() {
        TsDbDatabase* db = tsdbWorkingDatabase();
        if (m_changed && db && db->insunits() != m_value) db->setInsunits(static_cast<TsDb::UnitsValue>(m_value));
    }

private:
    int m_value = 0;
    bool m_changed = false;
};

// The module's inserting-directly flag for the duration of a call.
struct InsertingDirectly {
    InsertingDirectly() { TsContentUtils::setIsInsertingBlockDirectly(true); }
    ~InsertingDirectly() { TsContentUtils::setIsInsertingBlockDirectly(false); }
};

// Dynamic input off for a modal drag (its setting kept as the negated value).
class DynModeOff {
public:
    // A value of 3 becomes -3 for the drag and 3 again afterwards. If on is false, or the variable
    // cannot be read or set, m_negated stays false and nothing is written back.
    explicit DynModeOff(bool on) {
        TsVarValue v;
        // Only a positive value is negated: negating 0 or less would turn input on.
        if (on && tsedGetVar(u"DYNMODE", v) == TsRt::Normal && v.isInteger() && v.integer > 0) {
            m_value = static_cast<int>(v.integer);
            m_negated = tsedSetVar(u"DYNMODE", TsVarValue::ofShort(-m_value)) == TsRt::Normal;
        }
    }
    ~DynModeOff() { restore(); }
    DynModeOff(const DynModeOff&) = delete;
    DynModeOff& operator=(const DynModeOff&) = delete;
    // Clearing m_negated makes the restore happen once, so the destructor does not overwrite a
    // value set after an explicit restore().
    void restore() {
        if (m_negated) tsedSetVar(u"DYNMODE", TsVarValue::ofShort(m_value));
        m_negated = false;
    }

private:
    int m_value = 0;
    bool m_negated = false;
};

}  // namespace

// ---- the guard ----

bool isCurrentViewportLocked() {
    // A non-zero TILEMODE is the Model tab, which has no layout viewport to be locked. A viewport
    // that cannot be opened counts as unlocked.
    TsVarValue tile;
    if (tsedGetVar(u"TILEMODE", tile) != TsRt::Normal || tile.integer != 0) return false;
    TsDbObjectPointer<TsDbViewport> viewport(tsedGetCurViewportObjectId(), TsDb::kForRead);
    return viewport && viewport->isLocked();
}

// The document is remembered here so that commit() and rollback() close the group where it was
// opened, even if another document has become current. Without a document only the recent-list
// transaction is started.
InsertTransactionGuard::InsertTransactionGuard() : m_doc(tsCurDoc()) {
    if (m_doc) {
        m_doc->undoController()->begin();
        m_doc->undoController()->setGroupFlags(4);
    }
    if (recent().startAddingTransaction) recent().startAddingTransaction();
}

// After commit() the rollback() call returns at once, so only the recent-list transaction ends and
// the items added stay.
InsertTransactionGuard::~InsertTransactionGuard() {
    rollback();
    if (recent().endAddingTransaction) recent().endAddingTransaction();
}

// Disarming makes later calls of commit() or rollback() do nothing, the one in the destructor
// included.
void InsertTransactionGuard::commit() {
    if (!m_armed) return;
    if (m_doc) m_doc->undoController()->end();
    m_armed = false;
}

// The view is read before the undo, because the undo may change it, and is zoomed back afterwards.
// The order is therefore fixed: read and convert the view, undo, end the group, zoom, then revert
// the recent items.
void InsertTransactionGuard::rollback() {
    if (!m_armed) return;
    TsGePoint3d screen, center;
    double viewHeight = 0;
    // Without a view (the console copy) there is nothing to keep: the undo runs without a zoom.
    bool haveView = readPoint(u"SCREENSIZE", screen) && readReal(u"VIEWSIZE", viewHeight) &&
                    readPoint(u"VIEWCTR", center) && screen.y > 0 && screen.x > 0 && viewHeight > 0;
    // VIEWSIZE gives only the height; the width follows from the screen's proportions. A 1600 by
    // 800 screen with a view height of 10 gives a width of 20.
    double width = haveView ? screen.x / screen.y * viewHeight : 0;
    // VIEWCTR is in user coordinates, so it is converted while the coordinate system it was read
    // in is still current. If the conversion fails, the zoom is dropped but the undo still runs.
    if (haveView) haveView = tsedTrans(center, TsEdCoord::User, TsEdCoord::Display, false, center) == TsRt::Normal;
    std::vector<TsApDocument*> open = tsDocManagerPtr()->documents();
    // The remembered pointer is only compared with the open documents before it is used, since the
    // document may have been closed in the meantime.
    if (m_doc && std::find(open.begin(), open.end(), m_doc) != open.end()) {
        m_doc->undoController()->undo(1, true);
        m_doc->undoController()->end();
    }
    // The window is the centre plus and minus half of each size: centre (50, 30), width 20 and
    // height 10 give (40, 25) to (60, 35).
    if (haveView && !isCurrentViewportLocked())
        zoomauto(5, center.x - width / 2, center.y - viewHeight / 2, center.x + width / 2, center.y + viewHeight / 2);
    m_armed = false;
    if (recent().revertItemsAddedInTransaction) recent().revertItemsAddedInTransaction();
}

// ---- the model's members ----

bool TsBlockInsertData::isDragInsert() const {
    // Placement by geographic data fixes the position, so it rules out a drag whatever the
    // on-screen choices are. Otherwise a single on-screen choice is enough, and inside the block
    // editor the insertion is dragged even when every value is given.
    if (bUseGeoData) return false;
    return bPointOnScreen || bScaleOnScreen || bRotationOnScreen || TsContentUtils::isInBEdit();
}

// Common frame of doInsert() and doInsertModal(). The insert callback does the work and may set
// deferred, which means that success is only a start: for a drag the finishing step is then left
// out here. blockExisted has to be read before the callback, which may itself create the
// definition; afterInsert() relies on it.
bool TsBlockInsertData::doInsertImp(const std::function<bool(bool&)>& insert, const std::function<void()>& after) {
    blockExisted = hasBlockDefinition(name);
    insertSucceeded = false;
    const bool drag = isDragInsert();
    bool deferred = false;
    bool ok = insert(deferred);
    insertSucceeded = ok;
    if (deferred) {
        // A drag that could not start says why, as a direct insertion does: once.
        if (!ok) handleInsertError();
        else if (!drag) after();
        return ok;
    }
    if (ok) {
        after();
        return true;
    }
    insertSucceeded = false;
    handleInsertError();
    return false;
}

// A disabled model is refused before anything changes and without a message, since doInsertImp()
// is not reached.
bool TsBlockInsertData::doInsert() {
    if (modelessInsertDisabled) return false;
    return doInsertImp(
        [this](bool& deferred) {
            // Marks a drag as deferred, so that doInsertImp() returns after a successful start
            // without calling afterInsert().
            if (isDragInsert()) deferred = true;
            // The at-once route answers what the insertion did, not merely that it ran.
            if (useInsertCommand) return runCommandLineInsert(*this);
            return runModelessBlockInsert(*this);
        },
        [this] { afterInsert(); });
}

// The callback leaves deferred false, so success leads to onSuccess and failure to
// handleInsertError(). afterInsert() is not passed on here because both routes call it themselves.
// The before and after hooks run only for a drag.
bool TsBlockInsertData::doInsertModal(const std::function<void()>& before, const std::function<void(bool)>& after,
                                      const std::function<void()>& onSuccess, int mode) {
    return doInsertImp(
        [&](bool&) { return isDragInsert() ? doDragInsertModal(before, after, mode) : insertBlockDirectly(); },
        [&] {
            if (onSuccess) onSuccess();
        });
}

// The after hook runs on failure too and is given the result, so a caller can undo there what its
// before hook did.
bool TsBlockInsertData::doDragInsertModal(const std::function<void()>& before, const std::function<void(bool)>& after,
                                          int mode) {
    if (before) before();
    bool ok = dragInsertBlockModal(mode);
    if (after) after(ok);
    return ok;
}

void TsBlockInsertData::dragInsertBlock() {
    if (useInsertCommand) runCommandLineInsert(*this);
    else runModelessBlockInsert(*this);
}

// Inserts without user input, and reports success only when a reference was created or a
// redefinition alone was wanted. The order of the three scope objects matters: they are destroyed
// in reverse, so the guard finishes any rollback before the units are given back for the last
// time.
bool TsBlockInsertData::insertBlockDirectly() {
    InsertingDirectly flag;
    InsUnitsRestore insunits;
    // The source's units are taken over only for geographic placement, and only if both sides have
    // a unit; 0 on either side leaves INSUNITS alone.
    if (bUseGeoData && sourceInsUnits != 0 && insunits.value() != 0) insunits.set(sourceInsUnits);
    InsertTransactionGuard guard;
    const bool file = fromFile(*this);
    // A single block of another drawing must be copied into this one before it can be used. A
    // whole file skips this and is handled through its path further down.
    if (file && !wholeFile &&
        TsContentUtils::copyBlockRecordTo(sourcePath, name, tsdbWorkingDatabase(), !needToRedefineBlock(), newName) !=
            Tsro::eOk) {
        guard.rollback();
        return false;
    }
    // Only the definition was wanted, so the function finishes here without creating a reference.
    if (redefineOption == kRedefineOnly) {
        // A whole file that cannot be loaded is a failure: nothing is kept and nothing recorded.
        if (file && wholeFile && !loadBlockFromExternalFile(name, sourcePath, originalBlockPath)) {
            guard.rollback();
            return false;
        }
        guard.commit();
        afterInsert();
        return true;
    }
    // newName is filled when the user chose a free name for a duplicate in validateBlockPathImp();
    // the reference must then point to that definition and not to the existing one.
    const TsString used = newName.isEmpty() ? name : newName;
    TsDbObjectId refId;
    unsigned code = 0;
    insertBlock(&refId, tsdbWorkingDatabase(), used.c_str(), blockPath.c_str(), point[0], point[1], point[2], scale[0],
                scale[1], scale[2], rotation(), postProcess == kBlockPostExplode, hasAttributes, code, bUseGeoData);
    // Kept in the model before the rollback so that doInsertImp() can show the matching message
    // afterwards.
    errorCode = code;
    insunits.restore();
    // Success is judged by the reference and not by the code: a null id takes back the whole
    // group, including a definition copied in above.
    if (refId.isNull()) {
        guard.rollback();
        return false;
    }
    // Resolving references and regenerating come before commit(), so what they record in the
    // document belongs to the same undo group as the insertion.
    tsdbResolveCurrentXRefs(false, true);
    if (needToRedefineBlock()) TsContentUtils::regenDynamicBlock(name);
    guard.commit();
    TsPalisadeDataChangeNotifier::notify();
    tsutPrintf(loadBlockResourceString(32783), used, point[0], point[1], point[2]);
    afterInsert();
    return true;
}

// The modal counterpart of insertBlockDirectly(), with the same guard and the same copying of a
// single block. A mode above 0 switches dynamic input off for the drag.
bool TsBlockInsertData::dragInsertBlockModal(int mode) {
    DynModeOff dynmode(mode > 0);
    InsertTransactionGuard guard;
    const bool file = fromFile(*this);
    if (file && !wholeFile &&
        TsContentUtils::copyBlockRecordTo(sourcePath, name, tsdbWorkingDatabase(), !needToRedefineBlock(), TsString()) !=
            Tsro::eOk) {
        guard.rollback();
        return false;
    }
    if (redefineOption == kRedefineOnly) {
        guard.commit();
        afterInsert();
        return true;
    }
    const bool exploding = postProcess == kBlockPostExplode;
    unsigned result = 0;
    bool ok = DragInsertBlock(name.c_str(), blockPath.c_str(), bPointOnScreen, point[0], point[1], point[2],
                              bScaleOnScreen, scale[0], scale[1], scale[2], bRotationOnScreen, rotation(), false,
                              bRepeat, exploding, bUniformScale, commandLineInsert, bAutoPlacement, hasAttributes,
                              result);
    errorCode = result;
    // Given back as soon as the drag ends, so the finishing steps, such as the attribute dialog,
    // run with the user's own setting.
    dynmode.restore();
    // The file is listed before the outcome is tested. That is possible because the recent-list
    // transaction is still open: a failed drag takes the entry out again through rollback().
    if (wholeFile && recent().addBlockToRecentListWithService)
        recent().addBlockToRecentListWithService(nullptr, TsDbObjectId(), originalBlockPath, TsString(), false);
    // An exploded drag answers true also when it was cancelled; its result tells.
    if (!ok || (exploding && result == 0)) {
        // For an exploded drag that was cancelled errorCode is 0, so handleInsertError() stays
        // silent later.
        guard.rollback();
        return false;
    }
    guard.commit();
    afterInsert();
    return true;
}

void TsBlockInsertData::afterInsert() {
    if (needToRedefineBlock()) regenAfterBlockInsert(name);
    if (hasAttributes) useAttributeEditDialogOnLastEntity(true);
    // The source is recorded only for a definition that this insertion brought in or replaced. If
    // an existing definition was kept, its content still comes from its earlier source, and a new
    // record would mislead isSameOriginalSourceFile().
    if (!insertSucceeded || sourcePath.isEmpty() || (blockExisted && !needToRedefineBlock())) return;
    TsDbObjectId id = findBlockIdByName(name, tsdbWorkingDatabase(), true);
    if (id.isNull() || !id.database()) return;
    // The file's time is stored with its path because the later same-source test compares both.
    TsBlockOriginalFilepathDataManager::setOriginalFileInfo(
        id, Block_Original_File_Info{sourcePath, TsFileModTime::getFileModifyTime(sourcePath)});
}

// A code of 0 means there is nothing to report, and block name errors are left out as well.
void TsBlockInsertData::handleInsertError() const {
    if (errorCode != 0 && !isBlockNameError(errorCode)) showInsertErrorMessage(errorCode);
}

// Any result other than 0 is a failure, and the recent list is then left alone. The list receives
// originalPath, which may differ from the path that was loaded.
bool TsBlockInsertData::loadBlockFromExternalFile(const TsString& blockName, const TsString& path,
                                                  const TsString& originalPath) {
    if (LoadBlockDefFromFile(tsdbWorkingDatabase(), blockName.c_str(), path.c_str()) != 0) return false;
    TsDbObjectId id = findBlockIdByName(blockName, tsdbWorkingDatabase(), true);
    if (recent().addBlockToRecentListWithService)
        recent().addBlockToRecentListWithService(nullptr, id, originalPath, TsString(), true);
    return true;
}

// True only if the user picks the first button. A scale still to be chosen on screen is unknown,
// so nothing is asked.
bool TsBlockInsertData::promptLostUniformScale() const {
    if (bScaleOnScreen) return false;
    const double tol = TsGeContext::gTol.equalPoint();
    // Signs are dropped, so a mirrored scale such as -1, 1, 1 counts as uniform, while 2, 2, 3
    // leads to the question.
    const double a = std::fabs(scale[0]), b = std::fabs(scale[1]), c = std::fabs(scale[2]);
    // All three pairs are compared because a tolerance does not carry over: with a tolerance of 1,
    // the values 0, 0.9 and 1.8 pass the first two tests and fail the third.
    if (std::fabs(a - b) <= tol && std::fabs(b - c) <= tol && std::fabs(a - c) <= tol) return false;
    return DoTaskDialog(u"TsBlock.CustomPropMightLost", nullptr, 0, nullptr) == MvHostTaskDialogButton::First;
}

// Writes the fields directly and not through the preferences, so no preference rule runs; the Y
// and Z values therefore have to be set from X here. With explosion chosen they keep their own
// values.
void TsBlockInsertData::warningForLostUniformScale() {
    if (!promptLostUniformScale()) return;
    scaleUniform.value = true;
    bUniformScale = true;
    if (postProcess != kBlockPostExplode) scaleY.value = scaleZ.value = scaleX.value;
    if (!scaleOnScreen.value) enableScaleEditors(false, false);
}
