/*
 * Joins the module to the host's block dialogs. A hyperlink bridge forwards its calls to an object
 * made by a registered callback, parameter objects each own a heap record holding their data, and
 * four dialog objects are built from the dialog module's name and an exported dialog name. The
 * creator callback has to be set before a bridge is constructed, because only the constructor
 * consults it.
 */
#include "tsblock/module/host_dialogs.h"

#include <new>

namespace {
// Shared by all bridges and null until set. Replacing it affects bridges constructed afterwards;
// existing ones keep the object they already hold.
TsHostHlinkDialogImp::CreatorCallback gCreator = nullptr;

// A class the module or the dialog module registers; the parent's class stands in while it is not
// registered, so that callers always get a class. Looked up at each call: an unload deletes it.
TsRxClass* registeredClassOr(const char16_t* name) {
    TsRxClass* cls = tsrxFindTsRxClass(name);
    return cls ? cls : TsApHostDialogParams::desc();
}

std::unique_ptr<TsApHostDialogImp> dialogOf(const char* name) {
    return std::make_unique<TsApHostDialogImp>(kTsBlockDialogModule, TsString::fromUtf8(name));
}
}  // namespace

void TsHostHlinkDialogImp::setCreatorCallback(CreatorCallback callback) { gCreator = callback; }
TsHostHlinkDialogImp::CreatorCallback TsHostHlinkDialogImp::getCreatorCallback() { return gCreator; }

TsHostHlinkDialogImp::TsHostHlinkDialogImp() {
    // With no callback, or one that returns null, the bridge stays empty: its integer calls then
    // return -1 and GetRawPointer returns null. Otherwise the shared pointer takes ownership of
    // the new object.
    if (gCreator) m_object.reset(gCreator());
}

int TsHostHlinkDialogImp::CreateObject() { return m_object ? m_object->CreateObject() : -1; }

int TsHostHlinkDialogImp::SetHlinkInObjects(const _HLINK* link, const TsDbObjectIdArray* ids) {
    return m_object ? m_object->SetHlinkInObjects(link, ids) : -1;
}

void* TsHostHlinkDialogImp::GetRawPointer() { return m_object ? m_object->GetRawPointer() : nullptr; }

TsApHostBlockDialogParams::TsApHostBlockDialogParams() : m_imp(new TsApHostBlockDialogParamsImp()) {}
// The record belongs to this object alone; copying is deleted in the class, so it is freed exactly
// once.
TsApHostBlockDialogParams::~TsApHostBlockDialogParams() { delete m_imp; }
TsRxClass* TsApHostBlockDialogParams::isA() const {
    return registeredClassOr(u"TsApHostBlockDialogParams");
}

TsApHostBlockReplaceDialogParams::TsApHostBlockReplaceDialogParams()
    : m_imp(new TsApHostBlockReplaceDialogParamsImp()) {}
TsApHostBlockReplaceDialogParams::~TsApHostBlockReplaceDialogParams() { delete m_imp; }
TsRxClass* TsApHostBlockReplaceDialogParams::isA() const {
    return registeredClassOr(u"TsApHostBlockReplaceDialogParams");
}

TsApHostDialogBlockDefine::TsApHostDialogBlockDefine() : TsApHostDialog(dialogOf(kTsBlockDefineDialogName)) {}
TsApHostDialogBlockDefine* TsApHostDialogBlockDefine::instance() {
    // Initialised on the first call and never deleted, so no destructor runs for it at process
    // exit. The three other dialogs below follow the same pattern.
    static auto* dialog = new TsApHostDialogBlockDefine();
    return dialog;
}
TsApHostDialogBlockWrite::TsApHostDialogBlockWrite() : TsApHostDialog(dialogOf(kTsBlockWriteDialogName)) {}
TsApHostDialogBlockWrite* TsApHostDialogBlockWrite::instance() {
    static auto* dialog = new TsApHostDialogBlockWrite();
    return dialog;
}
TsApHostDialogDrawingPreview::TsApHostDialogDrawingPreview()
    : TsApHostDialog(dialogOf(kTsDrawingPreviewDialogName)) {}
TsApHostDialogDrawingPreview* TsApHostDialogDrawingPreview::instance() {
    static auto* dialog = new TsApHostDialogDrawingPreview();
    return dialog;
}
TsApHostDialogBlockReplace::TsApHostDialogBlockReplace() : TsApHostDialog(dialogOf(kTsBlockReplaceDialogName)) {}
TsApHostDialogBlockReplace* TsApHostDialogBlockReplace::instance() {
    static auto* dialog = new TsApHostDialogBlockReplace();
    return dialog;
}

extern "C" void TsApTemplateDescDialogParams_construct(void* memory) {
    // Constructs in the caller's storage and allocates none for the object itself, so the memory
    // must be large enough and suitably aligned for the class.
    new (memory) TsApTemplateDescDialogParams(nullptr);
}
