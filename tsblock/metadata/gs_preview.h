#pragma once
// Block previews made by the host's graphics system: an off-screen device with one view, a model
// that opens the drawing's objects, and one drawable of the module's own that draws a block's
// entities, within a time budget when the preview is made in passes. The result is a bitmap.

#include "host/db/objectid.h"
#include "host/ge/extents.h"
#include "host/gi/drawable.h"
#include "host/gs/gs.h"

#include <memory>
#include <vector>

class TsDbBlockTableRecord;
class TsDbDatabase;
class TsDbEntity;
class BlockPreviewGsReactor;

// The entities a preview draws, in order. Drawn with a time slice, it stops once the slice has
// passed (after at least one entity) and remembers where: the resume index, -1 when nothing is
// left. Attribute definitions are drawn through copies of their own (showing their tags); embedded
// objects are not drawn.
class GsDrawableSet : public TsGiDrawable {
public:
    explicit GsDrawableSet(const TsDbObjectIdArray& ids);
    // The ids, the time slice, the resume index and the cached extents; no copies, no model.
    GsDrawableSet(const GsDrawableSet& other);
    GsDrawableSet& operator=(const GsDrawableSet&) = delete;
    ~GsDrawableSet() override;

    const TsDbObjectIdArray& ids() const { return m_ids; }
    int timeSlice() const { return m_timeSlice; }
    void setTimeSlice(int milliseconds) { m_timeSlice = milliseconds; }
    int resumeIndex() const { return m_resumeIndex; }
    void setResumeIndex(int index) { m_resumeIndex = index; }
    const TsGeExtents3d* cachedExtents() const { return m_extents.get(); }
    void setCachedExtents(const TsGeExtents3d& extents) { m_extents = std::make_unique<TsGeExtents3d>(extents); }
    void setModel(TsGsModel* model) { m_model = model; }
    void setTextSwitch(bool on) { m_textSwitch = on; }
    size_t drawnCopyCount() const { return m_drawnCopies.size(); }

protected:
    bool subWorldDraw(TsGiWorldDraw* wd) const override;
    void subViewportDraw(TsGiViewportDraw*) const override {}

private:
    TsDbObjectIdArray m_ids;
    mutable std::vector<std::unique_ptr<TsDbEntity>> m_drawnCopies;
    int m_timeSlice = 0;
    mutable int m_resumeIndex = -1;
    std::unique_ptr<TsGeExtents3d> m_extents;
    TsGsModel* m_model = nullptr;
    bool m_textSwitch = false;
};

// What a caller keeps between the passes of a block preview made in passes. It owns its bitmap and
// drawable set and releases them when it goes.
struct TsBlockPreviewGenerationlState {
    void* callerData = nullptr;  // the caller's own; the module does not touch it
    HWND window = nullptr;
    bool keepView = false;
    bool flip = false;
    int width = 0, height = 0;
    bool useBlackForWhite = false;
    TsGsColor background;
    HBITMAP bitmapSoFar = nullptr;
    bool pending = false;  // an unfinished preview is stored; false in a new state
    GsDrawableSet* drawableSet = nullptr;
    int nextSlice = 0;
    int cap = 0;      // ms
    int elapsed = 0;  // ms of slices spent, the last one included

    TsBlockPreviewGenerationlState() = default;
    TsBlockPreviewGenerationlState(const TsBlockPreviewGenerationlState&) = delete;
    TsBlockPreviewGenerationlState& operator=(const TsBlockPreviewGenerationlState&) = delete;
    ~TsBlockPreviewGenerationlState() { clear(); }
    // Drops a stored preview: its bitmap and drawable set go, nothing is pending.
    void clear();
};

// One preview call's working record, made on the caller's stack and cleaned up before it returns.
struct BlockPreviewGsContext {
    HWND window = nullptr;
    TsGsGraphicsKernel* kernel = nullptr;
    TsGsDevice* device = nullptr;
    TsGsModel* model = nullptr;
    TsGsView* view = nullptr;
    HBITMAP renderedBitmap = nullptr;
    BlockPreviewGsReactor* reactor = nullptr;
    GsDrawableSet* drawableSet = nullptr;
    bool keepView = false;
    bool flip = false;
    int width = 0, height = 0;
    bool useBlackForWhite = false;
    int timeSlice = 0;  // ms; below 1: everything at once
    int timeCap = 0;    // ms
    int elapsed = 0;    // ms
    bool textSwitch = false;
    bool resuming = false;
    HBITMAP earlierBitmap = nullptr;
};

// Releases its context's view when the kernel goes away.
class BlockPreviewGsReactor : public TsGsReactor {
public:
    explicit BlockPreviewGsReactor(BlockPreviewGsContext* context) : m_context(context) {}
    void gsToBeUnloaded(TsGsGraphicsKernel* kernel) override;

private:
    BlockPreviewGsContext* m_context;
};

inline constexpr int kPreviewTimeSliceMs = 100;
inline constexpr int kPreviewTimeCapMs = 180000;

void setUpPreviewGsView(BlockPreviewGsContext& context, const TsGsColor* background);
Tsro::ErrorStatus collectPreviewDrawables(BlockPreviewGsContext& context, TsDbDatabase* db,
                                          TsDbBlockTableRecord* record);
Tsro::ErrorStatus fitPreviewView(BlockPreviewGsContext& context, TsDbDatabase* db, TsDbObjectIdArray ids);
Tsro::ErrorStatus renderPreviewBitmap(BlockPreviewGsContext& context);
bool isPreviewBitmapBlank(const BlockPreviewGsContext& context);
HBITMAP copyBitmap(HBITMAP bitmap);
void savePreviewGenerationState(BlockPreviewGsContext& context, TsBlockPreviewGenerationlState* state);
void resetPreviewModel(BlockPreviewGsContext& context);
void releasePreviewGsView(BlockPreviewGsContext& context);
// The set is out of the view, the view, device and kernel released, the bitmaps and set deleted.
void cleanUpPreviewGsContext(BlockPreviewGsContext& context);
// More passes are due: the set stopped part way and the budget is not spent.
bool isPreviewUnfinished(const BlockPreviewGsContext& context);
TsGiDrawable* openDrawableForPreview(TsDbObjectId id, bool validate);
void closeDrawableForPreview(TsGiDrawable* drawable);
