#pragma once
// The palette's insert models: named models ("InsertUI" for the palette,
// "InsertContentBlockCommandLineUI" for the command-line commands) with their preferences by key.
// A preference write runs the rules that tie the options together unless the model is syncing.

#include "host/rx/value.h"
#include "tsblock/insert/insert_data.h"

#include <map>
#include <memory>
#include <tuple>

class ITsBlockUIPreference {
public:
    virtual ~ITsBlockUIPreference() = default;
    virtual TsRxValue getValue() const = 0;
    virtual void setValue(TsRxValue value) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool on) = 0;
};

class TsBlockUIFacade_Insert;

class TsBlockUIFacade_Insert : public TsBlockInsertData {
public:
    TsBlockUIFacade_Insert();
    ~TsBlockUIFacade_Insert() override;
    TsBlockUIFacade_Insert(const TsBlockUIFacade_Insert&) = delete;
    TsBlockUIFacade_Insert& operator=(const TsBlockUIFacade_Insert&) = delete;

    // The preference of that key, null when none.
    ITsBlockUIPreference* preference(const TsString& key) const;
    bool syncing = false;

private:
    void generateInsertDlgPrefMap();
    std::map<TsString, std::unique_ptr<ITsBlockUIPreference>> m_prefs;
};

class TsInsertUIModels {
public:
    virtual ~TsInsertUIModels();
    static TsInsertUIModels& instance();
    // The model of that name, made (its rules' defaults, geographic state of the working drawing)
    // when there is none.
    TsBlockUIFacade_Insert* model(const TsString& uiName);
    void clear();
    size_t modelCount() const { return m_models.size(); }

private:
    std::map<TsString, std::unique_ptr<TsBlockUIFacade_Insert>> m_models;
};

inline constexpr const char16_t* kInsertUIModelName = u"InsertUI";
inline constexpr const char16_t* kInsertCommandLineUIModelName = u"InsertContentBlockCommandLineUI";

ITsBlockUIPreference* getInsertUIPreference(const TsString& uiName, const TsString& key);
// The working drawing's geographic state into the palette's model (after a document switch).
void updateInsertUiGeoData();
// The selected block's properties into a model.
void setSelectedBlockInModel(TsBlockInsertData& model, const TsString& path, const TsString& name);

// The bodies of the exported insertions, on a model.
bool tsBlockInsertBlockWithModel(TsBlockInsertData& model, const TsString& path, const TsString& name);
bool tsBlockInsertSnapshotWithModel(TsBlockInsertData& model, const TsString& path, const TsString& name);

// (block path, block name, annotative, match orientation, source has geographic data, unused,
// dynamic, explodable, scales uniformly)
using TsBlockSelectedBlockTuple = std::tuple<TsString, TsString, bool, bool, bool, TsString, bool, bool, bool>;
void tsBlockSetSelectedBlock(const char16_t* uiName, const TsBlockSelectedBlockTuple& block);

extern "C" {
void tsBlockInsertDialogPrefsInitDefault(const char16_t* uiName, bool pointOnScreen, bool rotationOnScreen,
                                         bool scaleOnScreen, bool uniform, bool explode, bool repeat,
                                         bool autoPlacement);
bool tsBlockUIPrefEnabled(const char16_t* uiName, const char16_t* key);
void tsBlockUISyncStart(const char16_t* uiName);
void tsBlockUISyncEnd(const char16_t* uiName);
void tsBlockSetSelectedBlock(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockIsDragInsert(const char16_t* uiName);
bool tsBlockInsertBlock(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockInsertSnapshot(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockInsertWithoutRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockInsertSnapshotWithoutRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockInsertAndRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockInsertSnapshotAndRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockRedefineOnly(const char16_t* uiName, const char16_t* path, const char16_t* name);
bool tsBlockRedefineFromSnapshotOnly(const char16_t* uiName, const char16_t* path, const char16_t* name);
}
// These pass a value type, so they keep C++ names.
TsRxValue tsBlockGetUIPref(const char16_t* uiName, const char16_t* key);
void tsBlockSetUIPref(const char16_t* uiName, const char16_t* key, TsRxValue value);

// The one entry of every insertion from a model.
bool insertBlockWithModel(TsBlockInsertData& model, const TsString& sourcePath, const TsString& sourceBlockName,
                          const TsString& blockName);
bool drawingFileContainsBlock(const TsString& path, const TsString& blockName);
