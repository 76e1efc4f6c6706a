// The one entry of an insertion from a model: the source drawing's units and geographic data, the
// document lock, whole file or block of the file, the geographic choice and the insertion
// parameters, then doInsert.

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/geotransform.h"
#include "host/db/symutil.h"
#include "host/ed/print.h"
#include "host/ui/taskdialog.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/module/block_service.h"

namespace {

// Takes an insertion request from a source path and names to doInsert, and holds the geographic
// and parameter steps it passes through. insertBlockWithModel reads the source's units and
// position, locks the document, decides between whole file and single block, asks about geographic
// placement and then fills the base fields. The steps share the model: blockPath decides
// wholeFile, wholeFile decides whether the question is asked, and the answer in useGeoData decides
// which parameters are checked. currentHasGeoData must be set through setCurDbGeoData beforehand,
// because setGeoData compares the source with the working drawing only when it is true.
TsString geoCoordinateSystem(TsDbDatabase* db) {
    TsDbObjectId id;
    if (!db || tsdbGetGeoDataObjId(db, id) != Tsro::eOk) return TsString();
    TsDbObjectPointer<TsDbGeoData> geo(id, TsDb::kForRead);
    return geo ? geo->coordinateSystem() : TsString();
}

bool hasGeoData(TsDbDatabase* db) {
    TsDbObjectId id;
    return db && tsdbGetGeoDataObjId(db, id) == Tsro::eOk && !id.isNull();
}

}  // namespace

bool drawingFileContainsBlock(const TsString& path, const TsString& blockName) {
    TsDbReuseableDatabasePtr db(path);
    // A file that cannot be opened counts as not containing the block, so this test alone does not
    // stop an insertion.
    return db && !findBlockIdByName(blockName, db.get(), false).isNull();
}

bool insertBlockWithModel(TsBlockInsertData& model, const TsString& sourcePath, const TsString& sourceBlockName,
                          const TsString& blockName) {
    // The source's units and geographic data come from the file being inserted (the working
    // drawing for a block of its own), not from what an earlier insertion left in the model.
    {
        // The inner scope lets go of the source before the document is locked. If it cannot be
        // opened, the model keeps its earlier units and geographic data.
        TsDbReuseableDatabasePtr source(sourcePath);
        if (source) {
            model.sourceInsUnits = source->insunits();
            model.sourceAnnotative = source->annotativeDwg();
            model.setGeoData(source.get());
        }
    }
    TsAxDocLock lock;
    // A refused lock ends the call before errorCode is reset, so the code of an earlier run is
    // still there.
    if (lock.lockStatus() != Tsro::eOk) return false;
    model.insertWillStart();
    // A path left from an earlier insertion would turn a single block into a whole file, since
    // wholeFile is derived from it.
    model.blockPath.clear();
    model.originalBlockPath.clear();
    // A new name without a source block name means the whole file under that name. With both names
    // blockPath stays empty and one block of the file is meant; with no new name the file's path
    // supplies it below.
    if (!blockName.isEmpty() && sourceBlockName.isEmpty()) model.setBlockPath(sourcePath);
    TsString name = blockName;
    if (!sourcePath.isEmpty() && name.isEmpty()) {
        model.setBlockPath(sourcePath);
        TsContentUtils::GetBlockNameFromPathName(sourcePath, name);
    }
    // A whole file whose drawing holds a block of the new block's name would contain itself.
    if (!model.blockPath.isEmpty() && !sourcePath.isEmpty() && !name.isEmpty() &&
        drawingFileContainsBlock(sourcePath, name)) {
        tsutPrintf(u"\n" + loadBlockResourceString(55) + u"\n", name);
        return false;
    }
    // setInsertParameters derives this again, but the geographic question comes first and returns
    // at once unless it is set.
    model.wholeFile = !model.blockPath.isEmpty();
    model.promptToUseGeographicData();
    // A rejected name ends here, with its message: going on would let the path search replace
    // the code that says why.
    if (!model.setInsertParameters(sourcePath, name)) {
        model.handleInsertError();
        return false;
    }
    // Replaces the neutral 1 that onUseGeoLocation stored; setInsertParameters leaves the scales
    // alone in this case.
    if (model.bUseGeoData) model.scale[0] = model.scale[1] = model.scale[2] = model.geoScale;
    return model.doInsert();
}

// True means that nothing failed, not that geographic data exists: it is also the answer when
// either drawing has none. False means the transform or the source's data object could not be
// read.
bool TsBlockInsertData::setGeoData(TsDbDatabase* db) {
    sourceHasGeoData = hasGeoData(db);
    geoCoordinateSystemsMatch = false;
    if (!sourceHasGeoData || !currentHasGeoData) return true;
    TsDbDatabase* current = tsdbWorkingDatabase();
    const TsString mine = geoCoordinateSystem(current), theirs = geoCoordinateSystem(db);
    // A drawing that names no coordinate system is taken as matching, so the mismatch dialog
    // appears only for two differing names.
    if (mine.isEmpty() || theirs.isEmpty() || mine.equalsNoCase(theirs)) geoCoordinateSystemsMatch = true;
    TsGePoint3d at;
    // Rotation and scale go straight into the model, while the position comes through a local
    // point.
    if (tsdbGetGeoDataTransform(current, db, at, geoRotation, geoScale) != Tsro::eOk) return false;
    geoPoint[0] = at.x;
    geoPoint[1] = at.y;
    geoPoint[2] = at.z;
    TsDbObjectId id;
    tsdbGetGeoDataObjId(db, id);
    TsDbObjectPointer<TsDbGeoData> geo(id, TsDb::kForRead);
    if (!geo) return false;
    // getInsertUnitStr shows this unit in place of the source's insertion units when geographic
    // placement is on.
    geoHorizontalUnits = geo->horizontalUnits();
    return true;
}

void TsBlockInsertData::setCurDbGeoData() { currentHasGeoData = hasGeoData(tsdbWorkingDatabase()); }

bool TsBlockInsertData::promptToUseGeographicData() {
    if (!wholeFile) return false;
    bool answer = false;
    // With data on one side only, no question is asked and the answer is no.
    if (sourceHasGeoData && currentHasGeoData) {
        // The format prints 14 decimals, so 12.5 reads 12.50000000000000.
        TsString text = TsString::format(u"\n" + loadBlockResourceString(18) + u" = %2.14lf\n" +
                                             loadBlockResourceString(19) + u" = %2.14lf",
                                         geoPoint[0], geoPoint[1]);
        MvHostTaskDialog dialog;
        // A dialog that cannot be loaded, or one ended by anything but its first button, counts as
        // no.
        if (dialog.load(kMvHostTaskDialogSource, u"TsBlock.GeographicData", {{u"GeoLocationCoordinate", text}}))
            answer = dialog.show(nullptr) == MvHostTaskDialogButton::First;
    }
    useGeoData.value = answer;
    // Called for a no as well, so that editors closed by an earlier yes open again.
    onUseGeoLocation();
    return answer;
}

bool TsBlockInsertData::setInsertParameters(const TsString& path, const TsString& blockName) {
    // The pairs already hold numbers, so every validity flag is true. The angle goes through
    // rotation(), so with ANGDIR at 1 a value of 0.5 is passed on as -0.5.
    return setInsertParameters(path, blockName, explode.value ? kBlockPostExplode : kBlockPostNone, useGeoData.value,
                               insertionPointOnScreen.value, rotationOnScreen.value, scaleOnScreen.value,
                               scaleUniform.value, true, true, true, true, true, true, true, insertionPointX.value,
                               insertionPointY.value, insertionPointZ.value, scaleX.value, scaleY.value, scaleZ.value,
                               rotation(), repeat.value, autoPlacement.value);
}

bool TsBlockInsertData::setInsertParameters(const TsString& path, const TsString& blockName, BLOCK_POSTPROCESS post,
                                            bool useGeo, bool pointOnScreen, bool rotationOnScreenIn,
                                            bool scaleOnScreenIn, bool uniform, bool xValid, bool yValid, bool zValid,
                                            bool scaleXValid, bool scaleYValid, bool scaleZValid, bool rotationValid,
                                            double x, double y, double z, double sx, double sy, double sz, double rot,
                                            bool repeatIt, bool autoPlace) {
    sourcePath.clear();
    // A path to the working drawing itself leaves sourcePath empty, so isFromContent treats the
    // block as a local one.
    if (!path.isEmpty() && !path.equalsNoCase(TsContentUtils::getDatabaseFileName(tsdbWorkingDatabase())))
        sourcePath = path;
    wholeFile = !blockPath.isEmpty();
    name = blockName;
    preValidateSymbolNameCStr(name, true);
    postProcess = post;
    bUseGeoData = useGeo;
    bPointOnScreen = pointOnScreen;
    bRotationOnScreen = rotationOnScreenIn;
    bScaleOnScreen = scaleOnScreenIn;
    bUniformScale = uniform;
    bRepeat = repeatIt;
    bAutoPlacement = autoPlace;
    // The name is checked once the flags are stored but before any number is, so a bad name leaves
    // point, scale and rotation as they were.
    if (!validateBlockName()) return false;
    // onUseGeoLocation has already written point, scale and rotation, and the typed values must
    // not replace them.
    if (useGeo) return true;
    // Each check writes its code before it tests its flag.
    auto check = [&](bool valid, unsigned code) {
        // The code therefore remains after success: with everything typed and valid errorCode ends
        // at 75, while with everything picked on screen it keeps its earlier value.
        errorCode = code;
        return valid;
    };
    if (pointOnScreen) {
        point[0] = point[1] = point[2] = 0;
    } else {
        // Stops at the first invalid coordinate: a good X and a bad Y leave code 50, Z is not
        // tested, and point is unchanged.
        if (!check(xValid, TsInsertError::kPointX) || !check(yValid, TsInsertError::kPointY) ||
            !check(zValid, TsInsertError::kPointZ))
            return false;
        point[0] = x;
        point[1] = y;
        point[2] = z;
    }
    if (scaleOnScreenIn) {
        // A scale of 1 is neutral until the user picks one, as 0 is for the point and the
        // rotation.
        scale[0] = scale[1] = scale[2] = 1;
    } else {
        if (!check(scaleXValid, TsInsertError::kScaleX) || !check(scaleYValid, TsInsertError::kScaleY) ||
            !check(scaleZValid, TsInsertError::kScaleZ))
            return false;
        scale[0] = sx;
        scale[1] = sy;
        scale[2] = sz;
    }
    if (rotationOnScreenIn) {
        CBlockData::rotation = 0;
    } else {
        if (!check(rotationValid, TsInsertError::kRotation)) return false;
        CBlockData::rotation = rot;
    }
    return true;
}

bool TsBlockInsertData::validateBlockName() {
    if (TsDbSymbolUtilities::validateSymbolName(name, wholeFile, false, true) == Tsro::eOk) return true;
    if (name.isEmpty()) {
        errorCode = TsInsertError::kEmptyName;
        return false;
    }
    // Only a rejected name without any of these characters gets code 53. One such as a*b keeps the
    // code already set, which is 52 after insertWillStart; isBlockNameError accepts both.
    if (name.findFirstOf(u"<>/\\\":?*|,=`") == TsString::npos) errorCode = TsInsertError::kBadName;
    return false;
}

void TsBlockInsertData::preValidateSymbolName(TsString& text, int caseMode) {
    // Only mode 1 passes true; every other value behaves like 0.
    TsDbSymbolUtilities::preValidateSymbolName(text, caseMode == 1);
}
