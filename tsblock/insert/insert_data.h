#pragma once
// The insert model: everything one block insertion needs, and the operations that run it. It
// starts from the insert dialog's record of the working drawing (its CBlockData part), adds the
// palette's preferences as pairs of a value and an enabled flag, what is known of the source
// drawing (units, annotative flag, geographic location), the redefinition option and answer, the
// error code of the last failure and the flags that choose the route of the insertion.

#include "host/db/object.h"
#include "tsblock/insert/block_data.h"

#include <cstdint>
#include <functional>
#include <memory>

class TsDbDatabase;

template <class T>
struct TsBlockPrefPair {
    T value;
    bool enabled;
};

// How an existing definition of the block's name is treated.
enum BlockRedefineOption : std::int32_t {
    kRedefineAsk = 0,            // settled by the duplicate-name rules (BLOCKREDEFINEMODE)
    kRedefineInsertAndRedefine = 1,
    kRedefineInsertKeep = 2,     // the existing definition is kept and used
    kRedefineOnly = 3,           // the definition is copied or replaced, no reference inserted
};

// Error codes of an insertion (errorCode).
namespace TsInsertError {
constexpr unsigned kShown = 0;            // a failure whose message was shown already
constexpr unsigned kPointX = 49, kPointY = 50, kPointZ = 51;
constexpr unsigned kStarted = 52;         // set when an insertion starts
constexpr unsigned kBadName = 53;
constexpr unsigned kScaleX = 72, kScaleY = 73, kScaleZ = 74;
constexpr unsigned kRotation = 75;
constexpr unsigned kNoBlockPath = 76;     // "TsBlock.InvalidBlockName"
constexpr unsigned kFileNotFound = 97;    // "TsBlock.FileNotFound"
constexpr unsigned kEmptyName = 101;      // "Standard.InvalidName.EmptyName"
}  // namespace TsInsertError

class TsBlockInsertData : public CBlockData {
public:
    // The defaults, then the base part from the working drawing's insert dialog record.
    TsBlockInsertData();
    TsBlockInsertData(const TsBlockInsertData&) = default;
    TsBlockInsertData(TsBlockInsertData&& other) noexcept;
    TsBlockInsertData& operator=(const TsBlockInsertData&) = default;
    TsBlockInsertData& operator=(TsBlockInsertData&& other) noexcept;
    ~TsBlockInsertData() override = default;

    // ---- small members ----
    // BLOCKREDEFINEMODE (1 when it cannot be read): not 0 asks, 0 keeps the existing definition.
    static BlockRedefineOption getRedefineOptionFromSysvar();
    bool isFromContent() const { return !sourcePath.isEmpty(); }
    bool isScaleEditAllowed() const { return blockScaling != 1; }
    // The rotation angle, negated when ANGDIR is 1.
    double rotation() const;
    static bool getStartupToday();
    void insertWillStart();
    bool needToRedefineBlock() const;
    static bool isBlockNameError(unsigned code) { return code == 52 || code == 53 || code == 85; }
    void setScalesForGeoLocation();
    void updatePersistentBlockData() const;
    bool setDatabaseData(TsDbDatabase* db);

    // ---- set-up ----
    bool setGeoData(TsDbDatabase* db);
    void setCurDbGeoData();
    bool promptToUseGeographicData();
    bool setInsertParameters(const TsString& path, const TsString& name);
    bool setInsertParameters(const TsString& path, const TsString& name, BLOCK_POSTPROCESS post, bool useGeo,
                             bool pointOnScreen, bool rotationOnScreen, bool scaleOnScreen, bool uniform, bool xValid,
                             bool yValid, bool zValid, bool scaleXValid, bool scaleYValid, bool scaleZValid,
                             bool rotationValid, double x, double y, double z, double sx, double sy, double sz,
                             double rot, bool repeatIt, bool autoPlace);
    bool validateBlockName();
    static void preValidateSymbolName(TsString& name, int caseMode);

    // ---- block path and duplicate names ----
    bool validateBlockPath();
    bool validateBlockPathImp(TsString& path);
    static bool findNewBlockName(TsString& name);

    // ---- the palette's rules ----
    void setSelectedBlockData(TsDbDatabase* db, const TsString& name);
    void getInsertUnitStr(TsString& unitsText, TsString& factorText) const;
    void onInit_UIDefault(bool pointOnScreen, bool rotationOnScreen, bool scaleOnScreen, bool uniform, bool explodeIt,
                          bool repeatIt, bool autoPlace);
    void onInit_postSetBlock(bool uniformRequired, bool notExplodable, bool& explodeIt);
    void updateUiModel(bool ignored, bool notExplodable, bool uniformRequired, bool sourceHasGeo);
    void updateUiModelOnExplode(bool notExplodable);
    void updateUiModelOnScale(bool uniformRequired);
    void updateUiModelOnGeoLocation(bool sourceHasGeo);
    void enableLocationEditors(bool on);
    void enableRotationEditors(bool on);
    void enableScaleEditors(bool on, bool withX);
    void onInsertLocationOnScreen();   // R1
    void onInsertRotationOnScreen();   // R2
    void onInsertScaleOnScreen();      // R3
    void onInsertScaleUniformly();     // R4
    void onInsertScaleXChange();       // R5
    void onInsertExplode();            // R6
    void onUseGeoLocation();           // R7

    // ---- execution ----
    bool isDragInsert() const;
    bool doInsert();
    bool doInsertModal(const std::function<void()>& before, const std::function<void(bool)>& after,
                       const std::function<void()>& onSuccess, int mode);
    bool doDragInsertModal(const std::function<void()>& before, const std::function<void(bool)>& after, int mode);
    bool doDirectInsert() { return insertBlockDirectly(); }
    void dragInsertBlock();
    bool insertBlockDirectly();
    bool dragInsertBlockModal(int mode);
    void afterInsert();
    void handleInsertError() const;
    static bool loadBlockFromExternalFile(const TsString& name, const TsString& path, const TsString& originalPath);
    bool promptLostUniformScale() const;
    void warningForLostUniformScale();

    // ---- members, in order ----
    TsBlockPrefPair<double> scaleX{1.0, true};
    TsBlockPrefPair<double> scaleY{1.0, true};
    TsBlockPrefPair<double> scaleZ{1.0, true};
    TsBlockPrefPair<bool> scaleUniform{false, true};
    TsBlockPrefPair<bool> scaleOnScreen{false, true};
    TsBlockPrefPair<bool> scaleXLabel{false, true};
    TsBlockPrefPair<bool> explode{false, true};
    TsBlockPrefPair<double> insertionPointX{0.0, false};
    TsBlockPrefPair<double> insertionPointY{0.0, false};
    TsBlockPrefPair<double> insertionPointZ{0.0, false};
    TsBlockPrefPair<bool> insertionPointOnScreen{true, true};
    TsBlockPrefPair<double> rotationAngle{0.0, true};
    TsBlockPrefPair<bool> rotationOnScreen{false, true};
    TsBlockPrefPair<bool> useGeoData{false, false};
    TsBlockPrefPair<bool> repeat{false, true};
    TsBlockPrefPair<bool> autoPlacement{true, true};
    bool savedUniformScale = false;
    bool savedScaleOnScreen = false;
    bool savedExplode = false;
    std::int32_t blockScaling = 0;
    std::int32_t sourceInsUnits = 0;
    bool currentHasGeoData = false;
    bool sourceHasGeoData = false;
    bool geoCoordinateSystemsMatch = false;
    double geoRotation = 0.0;
    double geoPoint[3] = {0, 0, 0};
    double geoScale = 1.0;
    std::int32_t geoHorizontalUnits = 0;
    bool hasAttributes = false;
    bool isDynamic = false;
    bool sourceAnnotative = false;
    bool modelessInsertDisabled = true;
    std::uint32_t errorCode = 0;
    bool redefineAnswer = false;
    bool commandLineInsert = false;
    bool useInsertCommand = true;
    TsString sourcePath;
    bool blockExisted = false;
    bool insertSucceeded = false;
    BlockRedefineOption redefineOption = kRedefineInsertKeep;
    bool wholeFile = false;

private:
    bool doInsertImp(const std::function<bool(bool& deferred)>& insert, const std::function<void()>& after);
};

// What the content utilities read into a model from a drawing file, without giving the model a
// virtual operation: an adapter over it.
class TsBlockInsertSourceData;
std::unique_ptr<TsBlockInsertSourceData> tsBlockInsertSourceAdapter(TsBlockInsertData& model);
