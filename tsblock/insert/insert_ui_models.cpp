/*
 * Presents the insertion model to dialogs as named preferences and starts insertions from the
 * values they hold. A UI name selects a model from a registry, which creates it on first use, and
 * each model maps string keys to small objects that read and write its own fields, so dialog and
 * insertion share one state. Setting certain preferences also runs a rule of the model, unless its
 * syncing flag is on. The insertion calls choose a redefine option and whether the whole file is
 * meant, then meet in insertWith().
 */
#include "tsblock/insert/insert_ui_models.h"

#include "host/db/database.h"
#include "tsblock/content/reuseable_database_ptr.h"

#include <functional>

namespace {

// A plain preference without side effects. It points into the model's own pair and does not own
// it, so it must not outlive the model.
template <class T>
class TsBlockUIPreference : public ITsBlockUIPreference {
public:
    explicit TsBlockUIPreference(TsBlockPrefPair<T>* pair) : m_pair(pair) {}
    TsRxValue getValue() const override { return TsRxValue(m_pair->value); }
    // A value of another type changes nothing: the pair keeps the type the model reads.
    void setValue(TsRxValue value) override { value.get(m_pair->value); }
    bool isEnabled() const override { return m_pair->enabled; }
    void setEnabled(bool on) override { m_pair->enabled = on; }

protected:
    TsBlockPrefPair<T>* m_pair;
};

// A preference whose change affects others: after storing the value it calls one of the model's
// rules.
template <class T>
class TsBlockDialogPreferenceWithLogic : public TsBlockUIPreference<T> {
public:
    using Rule = void (TsBlockInsertData::*)();
    TsBlockDialogPreferenceWithLogic(TsBlockPrefPair<T>* pair, TsBlockInsertData* model, Rule rule, const bool& syncing)
        : TsBlockUIPreference<T>(pair), m_model(model), m_rule(rule), m_syncing(syncing) {}
    void setValue(TsRxValue value) override {
        // The value is stored before the rule runs, so that the rule sees the new one. A value of
        // the wrong type changes nothing and does not start the rule.
        if (!value.get(this->m_pair->value)) return;
        if (!m_syncing) (m_model->*m_rule)();
    }

private:
    TsBlockInsertData* m_model;
    Rule m_rule;
    // A reference to the model's flag, not a copy: the objects are built once, and a sync started
    // later must still reach them.
    const bool& m_syncing;
};

// Base of the values that are only displayed. They report themselves as disabled and ignore
// writes, so setting such a key from outside has no effect.
class TsBlockDialogPreferenceAsLabel : public ITsBlockUIPreference {
public:
    explicit TsBlockDialogPreferenceAsLabel(const TsBlockInsertData* model) : m_model(model) {}
    void setValue(TsRxValue) override {}
    bool isEnabled() const override { return false; }
    void setEnabled(bool) override {}

protected:
    const TsBlockInsertData* m_model;
};

class TsBlockDialogPreferenceInsertUnitValue : public TsBlockDialogPreferenceAsLabel {
public:
    using TsBlockDialogPreferenceAsLabel::TsBlockDialogPreferenceAsLabel;
    // Worked out from the model on each read, so the text needs no refresh when the units change.
    // The call delivers both texts and only the units are used here.
    TsRxValue getValue() const override {
        TsString units, factor;
        m_model->getInsertUnitStr(units, factor);
        return TsRxValue(units);
    }
};

class TsBlockDialogPreferenceInsertUnitFactor : public TsBlockDialogPreferenceAsLabel {
public:
    using TsBlockDialogPreferenceAsLabel::TsBlockDialogPreferenceAsLabel;
    // The same call as for the unit text, with the factor kept instead.
    TsRxValue getValue() const override {
        TsString units, factor;
        m_model->getInsertUnitStr(units, factor);
        return TsRxValue(factor);
    }
};

// The owner is created on first use, which makes the registry independent of the order in which
// static objects are set up.
std::unique_ptr<TsInsertUIModels>& registryOwner() {
    static std::unique_ptr<TsInsertUIModels> owner;
    return owner;
}

// Turns a null pointer into an empty string, so the exported functions can be called with null
// names.
TsString textOf(const char16_t* text) { return text ? TsString(text) : TsString(); }

// Not null, because the registry creates a model for a name it does not know yet. That also holds
// for a mistyped name, which gets a fresh model of its own.
TsBlockUIFacade_Insert* modelOf(const char16_t* uiName) { return TsInsertUIModels::instance().model(textOf(uiName)); }

// Common end of all insertion calls. The option is written to the model each time, so one left by
// an earlier call does not carry over. For a whole file the third argument is empty, and the name
// is passed only as the last one.
bool insertWith(TsBlockInsertData& model, BlockRedefineOption option, bool whole, const TsString& path,
                const TsString& name) {
    model.redefineOption = option;
    return insertBlockWithModel(model, path, whole ? TsString() : name, name);
}

}  // namespace

// ---- the UI model ----

TsBlockUIFacade_Insert::TsBlockUIFacade_Insert() { generateInsertDlgPrefMap(); }
TsBlockUIFacade_Insert::~TsBlockUIFacade_Insert() = default;

// Fills the key table once, from the constructor. The preferences keep addresses of this object's
// fields, so the object must stay where it is; the registry ensures that by holding each model
// through its own pointer.
void TsBlockUIFacade_Insert::generateInsertDlgPrefMap() {
    using D = TsBlockInsertData;
    auto plainB = [&](TsBlockPrefPair<bool>& p) { return std::make_unique<TsBlockUIPreference<bool>>(&p); };
    auto plainD = [&](TsBlockPrefPair<double>& p) { return std::make_unique<TsBlockUIPreference<double>>(&p); };
    // syncing is handed on by reference here and in logicD, which lets the flag switch the rules
    // of all these preferences at once.
    auto logicB = [&](TsBlockPrefPair<bool>& p, void (D::*rule)()) {
        return std::make_unique<TsBlockDialogPreferenceWithLogic<bool>>(&p, this, rule, syncing);
    };
    auto logicD = [&](TsBlockPrefPair<double>& p, void (D::*rule)()) {
        return std::make_unique<TsBlockDialogPreferenceWithLogic<double>>(&p, this, rule, syncing);
    };
    m_prefs[u"InsertionPoint_OnScreen"] = logicB(insertionPointOnScreen, &D::onInsertLocationOnScreen);
    m_prefs[u"InsertionPoint_X"] = plainD(insertionPointX);
    m_prefs[u"InsertionPoint_Y"] = plainD(insertionPointY);
    m_prefs[u"InsertionPoint_Z"] = plainD(insertionPointZ);
    m_prefs[u"Scale_OnScreen"] = logicB(scaleOnScreen, &D::onInsertScaleOnScreen);
    m_prefs[u"Scale_Uniform"] = logicB(scaleUniform, &D::onInsertScaleUniformly);
    // Of the three scale values only X has a rule; Y and Z are stored as given.
    m_prefs[u"Scale_X"] = logicD(scaleX, &D::onInsertScaleXChange);
    m_prefs[u"Scale_X_Label"] = plainB(scaleXLabel);
    m_prefs[u"Scale_Y"] = plainD(scaleY);
    m_prefs[u"Scale_Z"] = plainD(scaleZ);
    m_prefs[u"Rotation_OnScreen"] = logicB(rotationOnScreen, &D::onInsertRotationOnScreen);
    m_prefs[u"Rotation_Angle"] = plainD(rotationAngle);
    // The two unit entries have no field behind them and ask the model for their text.
    m_prefs[u"Unit_Value"] = std::make_unique<TsBlockDialogPreferenceInsertUnitValue>(this);
    m_prefs[u"Unit_ScaleFactor"] = std::make_unique<TsBlockDialogPreferenceInsertUnitFactor>(this);
    m_prefs[u"Explode"] = logicB(explode, &D::onInsertExplode);
    m_prefs[u"UseGeoData"] = logicB(useGeoData, &D::onUseGeoLocation);
    m_prefs[u"Repeat"] = plainB(repeat);
    m_prefs[u"AutoPlacement"] = plainB(autoPlacement);
}

// An unknown key gives null, which callers must test for. The object stays owned by the model.
ITsBlockUIPreference* TsBlockUIFacade_Insert::preference(const TsString& key) const {
    auto it = m_prefs.find(key);
    return it == m_prefs.end() ? nullptr : it->second.get();
}

// ---- the registry ----

TsInsertUIModels::~TsInsertUIModels() { clear(); }

// Builds the registry when it is first asked for and returns the same one as long as the owner
// holds it.
TsInsertUIModels& TsInsertUIModels::instance() {
    std::unique_ptr<TsInsertUIModels>& owner = registryOwner();
    if (!owner) owner.reset(new TsInsertUIModels());
    return *owner;
}

// Looking up a name enters an empty slot, which is filled at once: doInsert() is enabled for the
// new model and the current drawing's geographic data is read. Later calls return the same model
// with the values it has gathered.
TsBlockUIFacade_Insert* TsInsertUIModels::model(const TsString& uiName) {
    auto& slot = m_models[uiName];
    if (!slot) {
        slot = std::make_unique<TsBlockUIFacade_Insert>();
        slot->modelessInsertDisabled = false;
        slot->setCurDbGeoData();
    }
    return slot.get();
}

// Destroys the models together with their preferences, so pointers obtained from model() or
// preference() are invalid afterwards.
void TsInsertUIModels::clear() { m_models.clear(); }

// The result belongs to the model and is null for an unknown key.
ITsBlockUIPreference* getInsertUIPreference(const TsString& uiName, const TsString& key) {
    return TsInsertUIModels::instance().model(uiName)->preference(key);
}

// Refreshes only the model under kInsertUIModelName; models with other UI names keep the data they
// have.
void updateInsertUiGeoData() { TsInsertUIModels::instance().model(kInsertUIModelName)->setCurDbGeoData(); }

// An empty path means a block of the working drawing. Otherwise the file is opened and its units,
// annotative setting and geographic data are read into the model along with the block.
void setSelectedBlockInModel(TsBlockInsertData& model, const TsString& path, const TsString& name) {
    if (path.isEmpty()) {
        if (TsDbDatabase* db = tsdbWorkingDatabase()) model.setSelectedBlockData(db, name);
        return;
    }
    TsDbReuseableDatabasePtr db(path);
    // A file that cannot be opened leaves the model as it was, with the previous selection.
    if (!db) return;
    model.sourceInsUnits = db->insunits();
    model.sourceAnnotative = db->annotativeDwg();
    model.setGeoData(db.get());
    model.setSelectedBlockData(db.get(), name);
}

// The system variable is read at each call, so a changed setting applies to the next insertion.
bool tsBlockInsertBlockWithModel(TsBlockInsertData& model, const TsString& path, const TsString& name) {
    return insertWith(model, TsBlockInsertData::getRedefineOptionFromSysvar(), false, path, name);
}

// As above, but for the whole file.
bool tsBlockInsertSnapshotWithModel(TsBlockInsertData& model, const TsString& path, const TsString& name) {
    return insertWith(model, TsBlockInsertData::getRedefineOptionFromSysvar(), true, path, name);
}

// ---- exported ----

void tsBlockInsertDialogPrefsInitDefault(const char16_t* uiName, bool pointOnScreen, bool rotationOnScreen,
                                         bool scaleOnScreen, bool uniform, bool explode, bool repeat,
                                         bool autoPlacement) {
    modelOf(uiName)->onInit_UIDefault(pointOnScreen, rotationOnScreen, scaleOnScreen, uniform, explode, repeat,
                                      autoPlacement);
}

// An unknown key gives an empty value and no error.
TsRxValue tsBlockGetUIPref(const char16_t* uiName, const char16_t* key) {
    ITsBlockUIPreference* p = modelOf(uiName)->preference(textOf(key));
    return p ? p->getValue() : TsRxValue();
}

// An unknown key is ignored, and so is a value of the wrong type. For a key with a rule, other
// preferences may change too, so a dialog should read them again.
void tsBlockSetUIPref(const char16_t* uiName, const char16_t* key, TsRxValue value) {
    if (ITsBlockUIPreference* p = modelOf(uiName)->preference(textOf(key))) p->setValue(std::move(value));
}

// An unknown key counts as disabled.
bool tsBlockUIPrefEnabled(const char16_t* uiName, const char16_t* key) {
    ITsBlockUIPreference* p = modelOf(uiName)->preference(textOf(key));
    return p && p->isEnabled();
}

// Between start and end values are stored without running the rules: setting Scale_X to 2 then
// stores 2 and does not call onInsertScaleXChange(). The flag does not count, so after two starts
// a single end turns the rules on again.
void tsBlockUISyncStart(const char16_t* uiName) { modelOf(uiName)->syncing = true; }
void tsBlockUISyncEnd(const char16_t* uiName) { modelOf(uiName)->syncing = false; }

void tsBlockSetSelectedBlock(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    setSelectedBlockInModel(*modelOf(uiName), textOf(path), textOf(name));
}

// For a caller that already knows the block's properties: they are copied from the tuple and no
// drawing is opened, unlike in the overload above.
void tsBlockSetSelectedBlock(const char16_t* uiName, const TsBlockSelectedBlockTuple& block) {
    TsBlockUIFacade_Insert* m = modelOf(uiName);
    m->blockPath = std::get<0>(block);
    m->name = std::get<1>(block);
    m->sourceAnnotative = std::get<2>(block);
    m->bMatchOrientation = std::get<3>(block);
    m->sourceHasGeoData = std::get<4>(block);
    m->isDynamic = std::get<6>(block);
    m->bExplodable = std::get<7>(block);
    m->bUniformScale = std::get<8>(block);
    m->originalBlockPath = m->blockPath;
    // Comes last, when the fields are filled. The tuple says whether the block can be exploded,
    // and the second argument takes the opposite.
    m->updateUiModel(true, !std::get<7>(block), std::get<8>(block), m->sourceHasGeoData);
}

// Reflects the model's current state, so the answer can change with each preference that is set.
bool tsBlockIsDragInsert(const char16_t* uiName) { return modelOf(uiName)->isDragInsert(); }

bool tsBlockInsertBlock(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return tsBlockInsertBlockWithModel(*modelOf(uiName), textOf(path), textOf(name));
}
bool tsBlockInsertSnapshot(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return tsBlockInsertSnapshotWithModel(*modelOf(uiName), textOf(path), textOf(name));
}
// The fixed option takes the place of the system variable, so an existing definition is kept
// without a question.
bool tsBlockInsertWithoutRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return insertWith(*modelOf(uiName), kRedefineInsertKeep, false, textOf(path), textOf(name));
}
bool tsBlockInsertSnapshotWithoutRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return insertWith(*modelOf(uiName), kRedefineInsertKeep, true, textOf(path), textOf(name));
}
// The choice has already been made by the caller, so validateBlockPathImp() accepts a duplicate
// name as a redefinition without asking.
bool tsBlockInsertAndRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return insertWith(*modelOf(uiName), kRedefineInsertAndRedefine, false, textOf(path), textOf(name));
}
bool tsBlockInsertSnapshotAndRedefine(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return insertWith(*modelOf(uiName), kRedefineInsertAndRedefine, true, textOf(path), textOf(name));
}
// Updates the definition and creates no reference: insertBlockDirectly() returns before it reaches
// the insertion.
bool tsBlockRedefineOnly(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return insertWith(*modelOf(uiName), kRedefineOnly, false, textOf(path), textOf(name));
}
// As above, with the whole file as the definition; insertBlockDirectly() then loads it through
// loadBlockFromExternalFile().
bool tsBlockRedefineFromSnapshotOnly(const char16_t* uiName, const char16_t* path, const char16_t* name) {
    return insertWith(*modelOf(uiName), kRedefineOnly, true, textOf(path), textOf(name));
}
