// The insert model's construction, its small members and the palette's rules.

#include "tsblock/insert/insert_data.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/units.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_insert_source.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"

#include <cstdio>

namespace {

// Keeps two layers of the insert model in step: the pairs of value and enabled flag that the
// palette works on, and the plain base fields such as bScaleOnScreen and point. A picked block
// enters through setSelectedBlockData, which reads its explode and scaling rules and hands them to
// updateUiModel. Later edits arrive through the onInsert handlers, which open or close editors and
// copy the X scale to Y and Z. The saved flags carry a choice past a forced value, so the order in
// which handlers read and write them matters. Host variables are read with a fallback that also
// covers an absent dictionary.
short shortVar(const char16_t* name, short fallback) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    return dict ? dict->getInt16(name, fallback) : fallback;
}

// The host's number formatting: mode 1 scientific, mode 2 decimal, at the precision LUPREC.
TsString formatNumber(double value, int mode) {
    // LUPREC counts the digits after the point: at precision 4, 25.4 becomes 25.4000 in mode 2 and
    // 2.5400E+01 in mode 1.
    int precision = shortVar(u"LUPREC", 4);
    char buffer[64];
    // snprintf stops at the buffer's size, so a high precision shortens the text instead of
    // overrunning it; the result is then cut to 40 characters.
    std::snprintf(buffer, sizeof buffer, mode == 1 ? "%.*E" : "%.*f", precision, value);
    return TsString(buffer).left(40);
}

// Fills the content utilities' questions from the model, which has no virtual operation.
class SourceAdapter : public TsBlockInsertSourceData {
public:
    // Only a reference is held, so the model must outlive the adapter made from it.
    explicit SourceAdapter(TsBlockInsertData& model) : m_model(model) {}
    void setSourceInsUnits(TsDb::UnitsValue units) override { m_model.sourceInsUnits = units; }
    void setSourceAnnotative(bool annotative) override { m_model.sourceAnnotative = annotative; }
    bool setGeoData(TsDbDatabase* source) override { return m_model.setGeoData(source); }
    bool sourceHasGeoData() const override { return m_model.sourceHasGeoData; }
    // The match flag is also false when either drawing has no geographic data, so a mismatch means
    // something only when both have it.
    bool isGeoCoordinateSystemMismatch() const override { return !m_model.geoCoordinateSystemsMatch; }

private:
    TsBlockInsertData& m_model;
};

}  // namespace

std::unique_ptr<TsBlockInsertSourceData> tsBlockInsertSourceAdapter(TsBlockInsertData& model) {
    return std::make_unique<SourceAdapter>(model);
}

// ---- construction ----

TsBlockInsertData::TsBlockInsertData() {
    // Without a dialog record the base part keeps its own defaults.
    if (CBlockData* dialog = CurrentInsertData()) static_cast<CBlockData&>(*this) = *dialog;
}

TsBlockInsertData::TsBlockInsertData(TsBlockInsertData&& other) noexcept
    : TsBlockInsertData(static_cast<const TsBlockInsertData&>(other)) {
    // The delegated copy has already taken every member, so this move serves only to empty the
    // source's base part; sourcePath lies outside that part and is cleared separately.
    CBlockData emptied(std::move(static_cast<CBlockData&>(other)));  // leaves the source's texts empty
    other.sourcePath.clear();
}

TsBlockInsertData& TsBlockInsertData::operator=(TsBlockInsertData&& other) noexcept {
    // Without this test a self-move would copy the model onto itself and then empty its texts.
    if (this == &other) return *this;
    *this = static_cast<const TsBlockInsertData&>(other);
    CBlockData emptied(std::move(static_cast<CBlockData&>(other)));  // leaves the source's texts empty
    other.sourcePath.clear();
    return *this;
}

// ---- small members ----

BlockRedefineOption TsBlockInsertData::getRedefineOptionFromSysvar() {
    return shortVar(u"BLOCKREDEFINEMODE", 1) != 0 ? kRedefineAsk : kRedefineInsertKeep;
}

double TsBlockInsertData::rotation() const {
    return shortVar(u"ANGDIR", 0) == 1 ? -rotationAngle.value : rotationAngle.value;
}

bool TsBlockInsertData::getStartupToday() { return shortVar(u"STARTUPTODAY", 0) == 1; }

void TsBlockInsertData::insertWillStart() {
    // Later checks overwrite this code when they have something more exact to say;
    // isBlockNameError also accepts it.
    errorCode = TsInsertError::kStarted;
    redefineAnswer = false;
}

bool TsBlockInsertData::needToRedefineBlock() const {
    switch (redefineOption) {
        case kRedefineInsertAndRedefine:
        case kRedefineOnly: return true;
        case kRedefineInsertKeep: return false;
        case kRedefineAsk: return redefineAnswer;
    }
    return false;
}

void TsBlockInsertData::setScalesForGeoLocation() {
    // Outside geographic placement the scales already in the model stay as they are.
    if (!bUseGeoData) return;
    scale[0] = scale[1] = scale[2] = geoScale;
}

void TsBlockInsertData::updatePersistentBlockData() const {
    // Only the base part goes back to the dialog record; the pairs, saved flags and source data
    // stay with this model.
    if (CBlockData* dialog = CurrentInsertData()) *dialog = static_cast<const CBlockData&>(*this);
}

bool TsBlockInsertData::setDatabaseData(TsDbDatabase* db) {
    // A null database leaves the earlier source's units and flags in place.
    if (!db) return false;
    sourceInsUnits = db->insunits();
    sourceAnnotative = db->annotativeDwg();
    return setGeoData(db);
}

// ---- the palette's rules ----

void TsBlockInsertData::setSelectedBlockData(TsDbDatabase* db, const TsString& blockName) {
    // An empty name stands for the whole drawing, whose rules are read from its model space block.
    TsDbObjectId id = blockName.isEmpty() ? findModelSpaceBlockId(db) : findBlockIdByName(blockName, db, true);
    if (id.isNull()) return;
    TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForRead);
    if (!btr) return;
    const bool notExplodable = !btr->explodable();
    const bool uniform = btr->blockScaling() == TsDb::kUniform;
    // Both rules are in local variables by now, so the record need not stay open while the palette
    // state is recomputed.
    btr.close();
    updateUiModel(true, notExplodable, uniform, sourceHasGeoData);
}

void TsBlockInsertData::getInsertUnitStr(TsString& unitsText, TsString& factorText) const {
    double factor = 1.0;
    if (bUseGeoData) {
        unitsText = TsDbUnits::name(static_cast<TsDb::UnitsValue>(geoHorizontalUnits));
        factor = geoScale;
    } else {
        unitsText = TsDbUnits::name(static_cast<TsDb::UnitsValue>(sourceInsUnits));
        short drawing = shortVar(u"INSUNITS", 0);
        // The factor stays 1 for an annotative source or when either unit code is 0, because there
        // is then no conversion to show.
        if (sourceInsUnits != 0 && drawing != 0 && !sourceAnnotative)
            tsedGetUnitsConversion(static_cast<TsDb::UnitsValue>(sourceInsUnits),
                                   static_cast<TsDb::UnitsValue>(drawing), factor);
    }
    // Very large or small factors switch to scientific form: at precision 4, 0.0000001 shows as
    // 1.0000E-07, where decimal form would show 0.0000.
    factorText = formatNumber(factor, (factor >= 1e10 || factor <= 1e-6) ? 1 : 2);
}

void TsBlockInsertData::onInit_UIDefault(bool pointOnScreen, bool rotationOnScreenIn, bool scaleOnScreenIn,
                                         bool uniform, bool explodeIt, bool repeatIt, bool autoPlace) {
    insertionPointX.value = insertionPointY.value = insertionPointZ.value = 0.0;
    rotationAngle.value = 0.0;
    scaleX.value = scaleY.value = scaleZ.value = 1.0;
    // Each choice is written to the base flag and to its pair, so both layers start equal. The
    // enabled flags are not touched here.
    bPointOnScreen = pointOnScreen;
    bRotationOnScreen = rotationOnScreenIn;
    bScaleOnScreen = scaleOnScreenIn;
    bUniformScale = uniform;
    insertionPointOnScreen.value = pointOnScreen;
    rotationOnScreen.value = rotationOnScreenIn;
    scaleOnScreen.value = scaleOnScreenIn;
    scaleUniform.value = uniform;
    explode.value = explodeIt;
    repeat.value = repeatIt;
    autoPlacement.value = autoPlace;
    // The handlers read these before any edit has been made, so they start from the same choices.
    savedScaleOnScreen = scaleOnScreenIn;
    savedUniformScale = uniform;
    savedExplode = explodeIt;
}

void TsBlockInsertData::enableLocationEditors(bool on) {
    insertionPointX.enabled = insertionPointY.enabled = insertionPointZ.enabled = on;
}

void TsBlockInsertData::enableRotationEditors(bool on) { rotationAngle.enabled = on; }

void TsBlockInsertData::enableScaleEditors(bool on, bool withX) {
    scaleY.enabled = scaleZ.enabled = scaleXLabel.enabled = on;
    // X is the master value under uniform scaling, so callers pass withX as false to close Y and Z
    // while X keeps its state.
    if (withX) scaleX.enabled = on;
}

void TsBlockInsertData::onInsertLocationOnScreen() { enableLocationEditors(!insertionPointOnScreen.value); }

void TsBlockInsertData::onInsertRotationOnScreen() { enableRotationEditors(!rotationOnScreen.value); }

void TsBlockInsertData::onInsertScaleOnScreen() {
    const bool s = scaleOnScreen.value, e = explode.value, u = scaleUniform.value;
    bScaleOnScreen = s;
    // Opens or closes all three editors first; the later steps then narrow that. With scale typed
    // in and uniform on, all open here and Y and Z close again, leaving X alone editable.
    enableScaleEditors(!s, true);
    if (blockScaling != 1 && !e) {
        bUniformScale = u;
        scaleUniform.enabled = true;
    }
    if (!s && (e || u)) enableScaleEditors(false, false);
    // An exploded reference is scaled uniformly, so the uniform box is forced on and locked.
    if (s && e) {
        savedUniformScale = u;
        bUniformScale = true;
        scaleUniform.value = true;
        scaleUniform.enabled = false;
    }
    savedScaleOnScreen = s;
}

void TsBlockInsertData::onInsertScaleUniformly() {
    const bool u = scaleUniform.value;
    bUniformScale = u;
    // With X, Y, Z at 2, 3, 4, ticking uniform gives 2, 2, 2. Under explode the copy was already
    // made by onInsertExplode and is kept up by onInsertScaleXChange.
    if (u && postProcess != kBlockPostExplode) scaleY.value = scaleZ.value = scaleX.value;
    if (!scaleOnScreen.value) enableScaleEditors(postProcess != kBlockPostExplode && !u, false);
}

void TsBlockInsertData::onInsertScaleXChange() {
    if (postProcess == kBlockPostExplode || bUniformScale) scaleY.value = scaleZ.value = scaleX.value;
}

void TsBlockInsertData::onInsertExplode() {
    const bool e = explode.value, s = scaleOnScreen.value, u = scaleUniform.value;
    savedExplode = e;
    postProcess = e ? kBlockPostExplode : kBlockPostNone;
    if (e) {
        // Must be noted before the box is forced on below; switching explode off sets the box from
        // it.
        savedUniformScale = u;
        scaleY.value = scaleZ.value = scaleX.value;
        bUniformScale = true;
        scaleUniform.value = true;
        scaleUniform.enabled = false;
        if (!s) enableScaleEditors(false, false);
        return;
    }
    bUniformScale = u;
    if (blockScaling != 1) scaleUniform.enabled = true;
    scaleUniform.value = savedUniformScale;
    // Y and Z reopen only for a typed scale that need not be uniform. X needs no step, since
    // exploding left its editor alone.
    if (!savedUniformScale && !s && blockScaling != 1) enableScaleEditors(true, false);
}

void TsBlockInsertData::onUseGeoLocation() {
    if (!useGeoData.value) {
        bUseGeoData = false;
        insertionPointOnScreen.enabled = rotationOnScreen.enabled = scaleOnScreen.enabled = true;
        // The editors follow the on-screen boxes again, which the geographic branch disabled
        // without changing their values.
        enableLocationEditors(!insertionPointOnScreen.value);
        rotationAngle.enabled = !rotationOnScreen.value;
        onInsertScaleOnScreen();
        return;
    }
    // The dialog only informs: the geographic placement goes ahead after it.
    if (!geoCoordinateSystemsMatch) TsContentUtils::ShowMismatchGeoCSTaskDialog();
    insertionPointOnScreen.enabled = rotationOnScreen.enabled = scaleOnScreen.enabled = scaleUniform.enabled = false;
    insertionPointX.value = geoPoint[0];
    insertionPointY.value = geoPoint[1];
    insertionPointZ.value = geoPoint[2];
    enableLocationEditors(false);
    scaleX.value = scaleY.value = scaleZ.value = 1.0;
    enableScaleEditors(false, true);
    rotationAngle.value = geoRotation;
    rotationAngle.enabled = false;
    for (int i = 0; i < 3; ++i) point[i] = geoPoint[i];
    // The qualifier is needed because the member function rotation() hides the base field of that
    // name.
    CBlockData::rotation = geoRotation;
    // The scale is neutral here; geoScale is put in later, by setScalesForGeoLocation or by
    // insertBlockWithModel.
    scale[0] = scale[1] = scale[2] = 1.0;
    bUseGeoData = true;
}

void TsBlockInsertData::updateUiModelOnGeoLocation(bool sourceHasGeo) {
    // Every newly picked block starts with geographic placement off, so the call below takes the
    // branch that reopens the editors.
    useGeoData.value = false;
    useGeoData.enabled = currentHasGeoData && sourceHasGeo;
    onUseGeoLocation();
}

void TsBlockInsertData::updateUiModelOnScale(bool uniformRequired) {
    savedUniformScale = bUniformScale;
    // Relies on savedScaleOnScreen being current; in updateUiModel the geographic step has just
    // refreshed it through onInsertScaleOnScreen.
    bScaleOnScreen = savedScaleOnScreen;
    scaleOnScreen.enabled = scaleX.enabled = true;
    bool u;
    if (uniformRequired) {
        blockScaling = 1;
        bUniformScale = true;
        scaleY.value = scaleZ.value = scaleX.value;
        scaleUniform.enabled = false;
        u = true;
    } else {
        blockScaling = 0;
        u = bUniformScale;
        if (!explode.value) scaleUniform.enabled = true;
    }
    scaleUniform.value = u;
    const bool s = bScaleOnScreen;
    // Typed and not uniform opens all three editors, typed and uniform leaves X, and on screen
    // closes all of them.
    if (!s && !u) {
        enableScaleEditors(true, false);
    } else {
        enableScaleEditors(false, false);
        if (s) scaleX.enabled = false;
    }
}

void TsBlockInsertData::updateUiModelOnExplode(bool notExplodable) {
    // The box's value is noted before it is forced off; an explodable block takes its value from
    // that note.
    if (notExplodable) {
        savedExplode = explode.value;
        explode.value = false;
        explode.enabled = false;
    } else {
        explode.value = savedExplode;
        explode.enabled = true;
    }
}

void TsBlockInsertData::updateUiModel(bool, bool notExplodable, bool uniformRequired, bool sourceHasGeo) {
    // Explode goes first because the geographic step reads its value through
    // onInsertScaleOnScreen. Scale goes last because it sets blockScaling and has the final word
    // on the scale editors.
    updateUiModelOnExplode(notExplodable);
    updateUiModelOnGeoLocation(sourceHasGeo);
    updateUiModelOnScale(uniformRequired);
}

// Expects the flags that onInit_UIDefault wrote. explodeIt works both ways: it asks for explode
// and comes back false when the block does not allow it.
void TsBlockInsertData::onInit_postSetBlock(bool uniformRequired, bool notExplodable, bool& explodeIt) {
    enableLocationEditors(!bPointOnScreen);
    if (uniformRequired) {
        blockScaling = 1;
        bUniformScale = true;
        scaleOnScreen.enabled = false;
    }
    scaleUniform.value = bUniformScale;
    const bool s = bScaleOnScreen, u = bUniformScale;
    if (!s && !u) {
        enableScaleEditors(true, false);
    } else {
        enableScaleEditors(false, false);
        if (s) scaleX.enabled = false;
    }
    rotationAngle.enabled = !bRotationOnScreen;
    useGeoData.enabled = false;
    if (notExplodable) {
        explode.value = false;
        explode.enabled = false;
        explodeIt = false;
    }
    // The saved flags are taken after the block's rules were applied, so they hold what is
    // allowed, not what was first asked for.
    savedExplode = explode.value;
    savedScaleOnScreen = bScaleOnScreen;
    savedUniformScale = bUniformScale;
    // Runs only if the block may be exploded, since the refusal above clears explodeIt. It leaves
    // the same state as ticking the box through onInsertExplode.
    if (explodeIt) {
        savedUniformScale = scaleUniform.value;
        explode.value = true;
        savedExplode = true;
        postProcess = kBlockPostExplode;
        scaleY.value = scaleZ.value = scaleX.value;
        bUniformScale = true;
        scaleUniform.value = true;
        scaleUniform.enabled = false;
        if (!scaleOnScreen.value) enableScaleEditors(false, false);
    }
}
