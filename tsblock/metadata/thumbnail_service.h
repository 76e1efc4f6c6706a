#pragma once
// Block thumbnails for other modules of the host. A caller hands createBlockThumbnail a task; the
// thumbnail is rendered at once in process (a block of the current drawing that is unnamed or changed
// since its file was written), taken from the drawing's metadata cache, or made by a preview job of the
// job engine, whose answer arrives from the host's idle processing. Every PNG reaches the task through
// onThumbnailCreated. The caller keeps the task alive until abortBlockThumbnailCreation for it.

#include "host/base/tsstring.h"
#include "host/kel/workitem.h"

#include <memory>
#include <vector>

class IBlockThumbnailCreationTask {
public:
    // A drawing file name or an empty text asks for the drawing's own preview.
    virtual const TsString& getThumbnailBlockName() = 0;
    virtual const TsString& getThumbnailDrawingPath() = 0;
    virtual int getThumbnailDpi() = 0;
    virtual int getThumbnailWidth() = 0;
    virtual int getThumbnailHeight() = 0;
    // Light: white background, white drawn as black; dark: black background.
    virtual bool isThumbnailLightTheme() = 0;
    virtual bool isThumbnailTransparent() = 0;
    virtual bool onThumbnailCreated(const TsString& blockName, const TsString& pngPath) = 0;
    virtual ~IBlockThumbnailCreationTask() = default;
};

// The preview job of one task.
class TsBlockThumbnailRequest : public TsKelLocalWorkItem,
                                public std::enable_shared_from_this<TsBlockThumbnailRequest> {
public:
    TsBlockThumbnailRequest(IBlockThumbnailCreationTask* task, const std::vector<TsString>& blockNames);
    ~TsBlockThumbnailRequest() override;

    // Each preview of the engine's output, made transparent, to the task.
    void onOutputJsonReady(const TsString& envelope) override;
    TsString workItemActivityId() const override;
    // HostDwg, Blocks (the preview requests as JSON) and Result (the shared preview folder).
    std::vector<TsKelWorkItemArgument> workItemArguments() const override;

    IBlockThumbnailCreationTask* task() const { return m_task; }
    const std::vector<TsString>& blockNames() const { return m_blockNames; }
    // The task is no longer called (it is being aborted).
    void forgetTask() { m_task = nullptr; }

private:
    IBlockThumbnailCreationTask* m_task;
    std::vector<TsString> m_blockNames;
};

// The exported functions the block service reaches by name.
extern "C" bool createBlockThumbnail(IBlockThumbnailCreationTask* task);
extern "C" bool abortBlockThumbnailCreation(IBlockThumbnailCreationTask* task);

// The requests not yet aborted, in order of creation; the only owner of them.
std::vector<std::shared_ptr<TsBlockThumbnailRequest>>& thumbnailRequestRegistry();

// The last four characters are ".dwg", ".dwt" or ".dxf", ignoring case.
bool isDrawingFileExtension(const TsString& name);
// A PNG of the drawing's ".blocksMetadata" folder: file.ext.Block.dpi_width_height_digit.png for a
// block; for the drawing file.ext.dpi_width_height_digit.png, else file.ext.png. True, with its path,
// when anything is there. The cache is not validated: what is there is taken.
bool makePreviewCacheFileName(const TsString& drawingPath, const TsString& blockName, bool drawingPreview, int dpi,
                              int width, int height, int themeDigit, TsString& pngPath);
// A transparent copy of the PNG made by the managed module in a temporary file; the path itself when
// there is no such file, module or copy.
TsString makeTransparentPng(const TsString& pngPath);
// The Blocks argument: a JSON array of one string per block name, each the compact text of its preview
// request.
TsString buildBlocksArgumentJson(IBlockThumbnailCreationTask* task, const std::vector<TsString>& blockNames);
// "<temp>/.kel.local.jobsroot/BlockPreviews/1", made level by level; the temporary folder itself when it
// cannot be.
TsString ensureBlockPreviewResultFolder();
