#pragma once
// The block dialogs (Block Definition, Write Block, Drawing Preview, Block Replace) live in the
// host's dialog module "TsBlock.pmx"; the parameter classes carry the data in and out. The dialog
// module reads and fills them through the inline accessors only, so that it needs nothing of this
// module's code but the object it is handed.

#include "host/db/hyperlink.h"
#include "host/db/objectid.h"
#include "host/ui/hostdialog.h"
#include "tsblock/insert/block_data.h"

#include <cstdint>
#include <memory>

class TsDbDatabase;

// Sets a hyperlink on objects; made by another module through the creator callback.
class ITsHostHlinkDialog {
public:
    // Negative on failure.
    virtual int CreateObject() = 0;
    virtual int SetHlinkInObjects(const _HLINK* link, const TsDbObjectIdArray* ids) = 0;
    virtual void* GetRawPointer() = 0;
    virtual ~ITsHostHlinkDialog() = default;
};

// The bridge to the module that registered the creator callback. Copies share the object the
// callback made; it is released once, with the last of them.
class TsHostHlinkDialogImp : public ITsHostHlinkDialog {
public:
    using CreatorCallback = ITsHostHlinkDialog* (*)();
    static void setCreatorCallback(CreatorCallback callback);
    static CreatorCallback getCreatorCallback();

    TsHostHlinkDialogImp();
    TsHostHlinkDialogImp(const TsHostHlinkDialogImp&) = default;
    TsHostHlinkDialogImp& operator=(const TsHostHlinkDialogImp&) = default;
    ~TsHostHlinkDialogImp() override = default;

    int CreateObject() override;
    int SetHlinkInObjects(const _HLINK* link, const TsDbObjectIdArray* ids) override;
    void* GetRawPointer() override;

private:
    std::shared_ptr<ITsHostHlinkDialog> m_object;
};

// Holds an implementation and passes every call on to it.
class TsHostHlinkDialog : public ITsHostHlinkDialog {
public:
    explicit TsHostHlinkDialog(ITsHostHlinkDialog* imp) : m_imp(imp) {}
    ~TsHostHlinkDialog() override { delete m_imp; }
    TsHostHlinkDialog(const TsHostHlinkDialog&) = delete;
    TsHostHlinkDialog& operator=(const TsHostHlinkDialog&) = delete;
    int CreateObject() override { return m_imp ? m_imp->CreateObject() : -1; }
    int SetHlinkInObjects(const _HLINK* link, const TsDbObjectIdArray* ids) override {
        return m_imp ? m_imp->SetHlinkInObjects(link, ids) : -1;
    }
    void* GetRawPointer() override { return m_imp ? m_imp->GetRawPointer() : nullptr; }

private:
    ITsHostHlinkDialog* m_imp;
};

class TsApHostBlockDialogParamsImp {
public:
    virtual ~TsApHostBlockDialogParamsImp() = default;
    CBlockData blockData;
    int ssLength = 0;
    std::int64_t ssName[2] = {0, 0};
    _HLINK* cachedHlink = nullptr;        // not freed by the parameters
    ITsHostHlinkDialog* hlinkDialog = nullptr;  // not owned
    bool openBEdit = false;
    TsDbDatabase* database = nullptr;
    bool useCurrentViewInfo = false;
    TsDbObjectId xrefBtrId;
};

class TsApHostBlockDialogParams : public TsApHostDialogParams {
public:
    TsApHostBlockDialogParams();
    ~TsApHostBlockDialogParams() override;
    TsApHostBlockDialogParams(const TsApHostBlockDialogParams&) = delete;
    TsApHostBlockDialogParams& operator=(const TsApHostBlockDialogParams&) = delete;
    // The class "TsApHostBlockDialogParams" the module registers (its parent while it is not).
    TsRxClass* isA() const override;

    const CBlockData& blockData() const { return m_imp->blockData; }
    void setBlockData(const CBlockData& data) { m_imp->blockData = data; }
    // For the dialog module, which fills the record in place.
    CBlockData& editBlockData() { return m_imp->blockData; }
    int ssLength() const { return m_imp->ssLength; }
    void setSsLength(int n) { m_imp->ssLength = n; }
    const std::int64_t (&ssName() const)[2] { return m_imp->ssName; }
    void setSsName(const std::int64_t name[2]) {
        m_imp->ssName[0] = name[0];
        m_imp->ssName[1] = name[1];
    }
    _HLINK* cachedHlink() const { return m_imp->cachedHlink; }
    void setCachedHlink(_HLINK* link) { m_imp->cachedHlink = link; }
    ITsHostHlinkDialog* getITsHlinkDialog() const { return m_imp->hlinkDialog; }
    void setITsHlinkDialog(ITsHostHlinkDialog* dialog) { m_imp->hlinkDialog = dialog; }
    bool openBEdit() const { return m_imp->openBEdit; }
    void setOpenBEdit(bool on) { m_imp->openBEdit = on; }
    TsDbDatabase* database() const { return m_imp->database; }
    void setDatabase(TsDbDatabase* db) { m_imp->database = db; }
    bool useCurrentViewInfo() const { return m_imp->useCurrentViewInfo; }
    void setUseCurrentViewInfo(bool on) { m_imp->useCurrentViewInfo = on; }
    TsDbObjectId xrefBtrId() const { return m_imp->xrefBtrId; }
    void setXrefBtrId(const TsDbObjectId& id) { m_imp->xrefBtrId = id; }

private:
    TsApHostBlockDialogParamsImp* m_imp;
};

class TsApHostBlockReplaceDialogParamsImp {
public:
    virtual ~TsApHostBlockReplaceDialogParamsImp() = default;
    TsString replaceBlockName;
    TsString toBeReplacedBlockName;
    bool purge = false;
};

class TsApHostBlockReplaceDialogParams : public TsApHostDialogParams {
public:
    TsApHostBlockReplaceDialogParams();
    ~TsApHostBlockReplaceDialogParams() override;
    TsApHostBlockReplaceDialogParams(const TsApHostBlockReplaceDialogParams&) = delete;
    TsApHostBlockReplaceDialogParams& operator=(const TsApHostBlockReplaceDialogParams&) = delete;
    // The class "TsApHostBlockReplaceDialogParams" (the dialog module registers it); its parent
    // while nobody has.
    TsRxClass* isA() const override;

    const TsString& replaceBlockName() const { return m_imp->replaceBlockName; }
    void setReplaceBlockName(const TsString& name) { m_imp->replaceBlockName = name; }
    const TsString& toBeReplacedBlockName() const { return m_imp->toBeReplacedBlockName; }
    void setToBeReplacedBlockName(const TsString& name) { m_imp->toBeReplacedBlockName = name; }
    bool isPurge() const { return m_imp->purge; }
    void setIsPurge(bool on) { m_imp->purge = on; }

private:
    TsApHostBlockReplaceDialogParamsImp* m_imp;
};

// The four dialogs of "TsBlock.pmx"; each made on first use and kept for the process.
class TsApHostDialogBlockDefine : public TsApHostDialog {
public:
    static TsApHostDialogBlockDefine* instance();
private:
    TsApHostDialogBlockDefine();
};
class TsApHostDialogBlockWrite : public TsApHostDialog {
public:
    static TsApHostDialogBlockWrite* instance();
private:
    TsApHostDialogBlockWrite();
};
class TsApHostDialogDrawingPreview : public TsApHostDialog {
public:
    static TsApHostDialogDrawingPreview* instance();
private:
    TsApHostDialogDrawingPreview();
};
class TsApHostDialogBlockReplace : public TsApHostDialog {
public:
    static TsApHostDialogBlockReplace* instance();
private:
    TsApHostDialogBlockReplace();
};

// The dialog module and the names its dialogs are exported under.
inline constexpr const char16_t* kTsBlockDialogModule = u"TsBlock.pmx";
inline constexpr const char* kTsBlockDefineDialogName = "TsBlockDefineDialog";
inline constexpr const char* kTsBlockWriteDialogName = "TsBlockWriteDialog";
inline constexpr const char* kTsDrawingPreviewDialogName = "TsDrawingPreviewDialog";
inline constexpr const char* kTsBlockReplaceDialogName = "TsBlockReplaceDialog";
