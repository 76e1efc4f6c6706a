#pragma once
// Drag and drop of a palette block into a drawing. The palette module works with a template drawing
// that holds exactly one reference of the dragged block (or of a whole drawing made a block); this
// file builds it in a private temporary file. While the host drops it, a tracker records the block
// definitions of the dragged name that the drop appends to the target drawing, so that they can be
// told apart from the drawing's own blocks. The palette module makes these objects; this module
// does not.

#include "host/base/errorstatus.h"
#include "host/db/objectid.h"
#include "host/db/reactor.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/insert/db_database_data.h"

#include <functional>
#include <memory>
#include <set>

class TsApDocument;
class TsDbDatabase;

class TsBlockDragDropData {
public:
    // An empty source path stands for the current drawing; an empty block name for the whole file.
    TsBlockDragDropData(const TsString& sourcePath, const TsString& blockName);
    ~TsBlockDragDropData();
    TsBlockDragDropData(const TsBlockDragDropData&) = delete;
    TsBlockDragDropData& operator=(const TsBlockDragDropData&) = delete;

    // The source opened; a missing file is told in the "TsBlock.FileNotFound" dialog.
    bool isSourceValid();
    // Builds and saves the template drawing; 0 when the template path names the written file (it
    // stays for the caller). On every failure no file is left and the path is empty.
    Tsro::ErrorStatus generateTemplateFile();

    const TsString& sourcePath() const { return m_sourcePath; }
    const TsString& blockName() const { return m_blockName; }
    const TsString& templatePath() const { return m_templatePath; }
    // The placed reference has an attribute whose definition is not preset.
    bool hasVariableAttributes() const { return m_hasVariableAttributes; }
    bool isCurrentDrawing() const { return m_isCurrentDrawing; }
    bool isWholeFile() const { return m_wholeFile; }
    void setScale(double x, double y, double z) {
        m_scale[0] = x;
        m_scale[1] = y;
        m_scale[2] = z;
    }
    const double* scale() const { return m_scale; }
    void setRotation(double radians) { m_rotation = radians; }
    double rotation() const { return m_rotation; }

protected:
    void syncToCurrentDocPtrs();
    Tsro::ErrorStatus prepareDestinationDatabase();
    // keepExisting: an existing definition of the name in the template stays.
    Tsro::ErrorStatus copyRecordTo(bool keepExisting);
    Tsro::ErrorStatus copyExternalDrawingTo(bool unused);
    void setBlockName(const TsString& name) { m_blockName = name; }

private:
    Tsro::ErrorStatus insertDrawingIntoTemplate(const TsString& name);

    TsString m_sourcePath;
    TsString m_blockName;
    TsString m_templatePath;
    bool m_hasVariableAttributes = false;
    double m_scale[3] = {1, 1, 1};
    double m_rotation = 0;
    bool m_isCurrentDrawing = false;
    bool m_wholeFile = false;
    TsDbReuseableDatabasePtr m_sourceDb;
    std::unique_ptr<TsDbDatabase> m_templateDb;
    TsApDocument* m_curDoc = nullptr;
    TsDbDatabase* m_curDb = nullptr;
};

// A whole drawing dragged as a block of the given name.
class TsBlockSnapshotDragDropData : public TsBlockDragDropData {
public:
    TsBlockSnapshotDragDropData(const TsString& sourcePath, const TsString& blockName);
};

// Places the template's one reference: scaled from the source units to the target units (0 takes
// INSUNITSDEFSOURCE and INSUNITSDEFTARGET) unless the block is annotative, which takes the template's
// unit annotation scale instead; with an attribute for each definition that is not constant.
Tsro::ErrorStatus insertBlockReferenceIntoTemplate(const TsString& blockName, TsDbDatabase* templateDb,
                                                   int sourceUnits, int targetUnits, bool& variableAttributes,
                                                   const double scale[3], double rotation);

// Records the block definitions of one name appended to drawings while it is armed.
class TsDbDatabaseReactor_DragDrop : public TsDbDatabaseReactor {
public:
    explicit TsDbDatabaseReactor_DragDrop(const TsString& blockName = TsString()) : m_blockName(blockName) {}
    ~TsDbDatabaseReactor_DragDrop() override;
    void objectAppended(const TsDbDatabase* db, const TsDbObject* obj) override;
    // A drawing that goes takes the reactor with it.
    void goingAway(const TsDbDatabase* db) override;

    const TsString& trackedName() const { return m_blockName; }
    void setTrackedName(const TsString& name) { m_blockName = name; }
    // Joins and leaves a drawing; joins nest.
    void join(TsDbDatabase* db);
    void leave(TsDbDatabase* db);
    // Leaves every drawing it joined.
    void leaveAll();
    size_t joinedCount() const { return m_joined.size(); }

private:
    TsString m_blockName;
    std::map<TsDbDatabase*, int> m_joined;
};

// The module's one drop reactor, made at load.
TsDbDatabaseReactor_DragDrop& dragDropReactor();

// A drop being recorded for the scope: the enter action joins the working drawing, the exit action
// leaves the drawing that was joined.
class TsDragDropBlockIdsTracker {
public:
    explicit TsDragDropBlockIdsTracker(const TsString& blockName);
    ~TsDragDropBlockIdsTracker();
    TsDragDropBlockIdsTracker(const TsDragDropBlockIdsTracker&) = default;
    TsDragDropBlockIdsTracker(TsDragDropBlockIdsTracker&&) = default;
    TsDragDropBlockIdsTracker& operator=(const TsDragDropBlockIdsTracker&) = default;
    TsDragDropBlockIdsTracker& operator=(TsDragDropBlockIdsTracker&&) = default;

private:
    std::function<void()> m_enter;
    std::function<void()> m_exit;
};

// Per drawing, the block definitions appended during drops; made on first use.
using TsDragDropBlockIds = std::set<TsDbObjectId>;
TsDbDatabaseData<TsDragDropBlockIds>& dragDropBlockIdsData();
bool dragDropBlockIdsDataExists();
void destroyDragDropBlockIdsData();
