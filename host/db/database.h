#pragma once
// The drawing database: the objects of one drawing, its symbol tables and header values, its
// reactors and undo journal, reading and writing its file, and copies to and from other
// databases.

#include "host/base/reactor_list.h"
#include "host/db/keptgroups.h"
#include "host/db/object.h"
#include "host/ge/matrix.h"

#include <memory>
#include <unordered_map>
#include <vector>

class TsDbBlockTable;
class TsDbDatabaseReactor;
class TsDbIdMapping;
class TsDbObjectContextCollection;
class TsDbSymbolTable;
class TsDbUndoJournal;

// The drawing's summary information.
struct TsDbDatabaseSummaryInfo {
    TsString title, subject, author, keywords, comments;
    bool operator==(const TsDbDatabaseSummaryInfo&) const = default;
};

// What a drawing file held beyond what the database models, kept to be written back: its version and
// code page, its header variables in file order (those the database models are written from it, in
// their place), and the groups of its classes and of sections this host does not read.
struct TsDbFileKeep {
    std::string version;   // $ACADVER as read ("AC1032")
    std::string codePage;  // $DWGCODEPAGE as read
    struct Variable {
        std::string name;
        std::vector<TsDbKeptGroup> groups;
    };
    std::vector<Variable> header;
    std::vector<TsDbKeptGroup> classes;
    std::vector<std::pair<std::string, std::vector<TsDbKeptGroup>>> sections;
};

// Header values that belong to the drawing as a whole.
struct TsDbHeader {
    TsDb::UnitsValue insunits = TsDb::kUnitsUndefined;
    TsGePoint3d insbase;
    TsDbObjectId clayer;
    bool annotativeDwg = false;
    TsDbDatabaseSummaryInfo summary;
    std::string thumbnail;  // the stored preview picture of the drawing (image file bytes), may be empty
    std::shared_ptr<const TsDbFileKeep> file;  // null for a drawing that was never read
};

class TsDbDatabase : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbDatabase)
public:
    // A new database; buildDefaultDrawing gives it the tables and records of an empty drawing
    // (else it is empty until a file is read into it). Every database announces itself to the
    // event service, and its end too.
    explicit TsDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    ~TsDbDatabase() override;
    TsDbDatabase(const TsDbDatabase&) = delete;
    TsDbDatabase& operator=(const TsDbDatabase&) = delete;

    // The file the database was read from or last saved to; empty for a new drawing.
    const TsString& fileName() const { return m_fileName; }
    void setFileName(const TsString& path) { m_fileName = path; }
    // For an autosave or recovered copy, the drawing it was made from; else the file name.
    const TsString& originalFileName() const { return m_originalFileName.isEmpty() ? m_fileName : m_originalFileName; }
    void setOriginalFileName(const TsString& path) { m_originalFileName = path; }
    bool hasDocument() const { return !m_noDocument; }

    // ---- files ----
    // Reads a drawing (DXF text, under a .dwg, .dwt, .dws or .dxf name) into the database,
    // replacing what it held; on failure the database keeps what it held. The open mode and
    // the code-page flag are accepted for the callers' sake. Errors: eFileNotFound,
    // eFileAccessErr, eBinaryDwgFile, eNotDrawingFile, eBadDrawingFile.
    Tsro::ErrorStatus readDwgFile(const TsString& path, int openMode = 0, bool allowCPConversion = false,
                                  const TsString& password = TsString());
    // Reads a DXF file, as readDwgFile does.
    Tsro::ErrorStatus dxfIn(const TsString& path, const TsString& logFile = TsString());
    // Writes the drawing to the path (replacing the file only when the whole drawing was
    // written) and takes the path as the database's file name. The version is accepted for the
    // callers' sake: the file is always DXF of one version.
    Tsro::ErrorStatus saveAs(const TsString& path, int version = 0, bool renameOldToBak = false);
    // Writes the drawing as DXF; the file name of the database does not change.
    Tsro::ErrorStatus dxfOut(const TsString& path, int precision = 16, int version = 0, bool saveThumbnail = false) const;
    // What the last copy into this database left out (objects kept as read whose pointers it could
    // not map), for messages; empty when it left out nothing.
    const TsString& lastCopyMessage() const { return m_lastCopyMessage; }
    // Why the last write failed (the file system's reason), for messages.
    const TsString& lastWriteMessage() const { return m_lastWriteMessage; }
    // A description of the last read: why it failed, or what it kept without modelling it.
    const TsString& lastReadMessage() const { return m_lastReadMessage; }
    // The version the drawing is written in: the one it was read in (R2000 to R2018; an R12 file as
    // R2000), "AC1032" (R2018) for a new drawing.
    std::string dxfVersion() const;
    // Tables of the file this host does not model (viewports, views, dimension styles...), in file order.
    const TsDbObjectIdArray& keptTableIds() const { return m_keptTables; }

    // ---- tables and well-known objects ----
    TsDbObjectId blockTableId() const { return m_blockTable; }
    TsDbObjectId layerTableId() const { return m_layerTable; }
    TsDbObjectId linetypeTableId() const { return m_linetypeTable; }
    TsDbObjectId textStyleTableId() const { return m_textStyleTable; }
    TsDbObjectId regAppTableId() const { return m_regAppTable; }
    // The viewport table (null for a drawing read without one).
    TsDbObjectId viewportTableId() const { return m_viewportTable; }
    TsDbObjectId namedObjectsDictionaryId() const { return m_namedObjects; }
    TsDbObjectId modelSpaceId() const;
    TsDbObjectId paperSpaceId() const;
    TsDbObjectId layerZero() const;
    TsDbObjectId linetypeByLayer() const;
    TsDbObjectId linetypeByBlock() const;
    TsDbObjectId linetypeContinuous() const;
    TsDbObjectId textStyleStandard() const;
    Tsro::ErrorStatus getBlockTable(TsDbBlockTable*& table, TsDb::OpenMode mode);
    Tsro::ErrorStatus getSymbolTable(TsDbSymbolTable*& table, TsDbObjectId tableId, TsDb::OpenMode mode);

    // ---- header ----
    const TsDbHeader& header() const { return m_header; }
    TsDb::UnitsValue insunits() const { return m_header.insunits; }
    Tsro::ErrorStatus setInsunits(TsDb::UnitsValue units);
    TsGePoint3d insbase() const { return m_header.insbase; }
    void setInsbase(const TsGePoint3d& p);
    // The annotative-drawing flag: the drawing behaves as an annotative block when inserted.
    bool annotativeDwg() const { return m_header.annotativeDwg; }
    void setAnnotativeDwg(bool on);
    // The current layer (CLAYER): new entities go on it.
    TsDbObjectId clayer() const { return m_header.clayer; }
    Tsro::ErrorStatus setClayer(TsDbObjectId layer);
    const TsDbDatabaseSummaryInfo& summaryInfo() const { return m_header.summary; }
    void setSummaryInfo(const TsDbDatabaseSummaryInfo& info);
    const std::string& thumbnailBitmap() const { return m_header.thumbnail; }
    void setThumbnailBitmap(const std::string& imageBytes);
    // The drawing's modified flag (DBMOD): set by every change, cleared by a save.
    bool isModified() const { return m_dbmod; }
    void setModified(bool on) { m_dbmod = on; }
    // Lines per direction on curved surfaces (ISOLINES), 0 to 2047; this host keeps it for the
    // session only, drawing files do not carry it.
    int isolines() const { return m_isolines; }
    void setIsolines(int n) { m_isolines = n < 0 ? 0 : (n > 2047 ? 2047 : n); }

    // The drawing's geographic data object, null when it has none.
    TsDbObjectId geoDataId() const;
    // The dimension styles of dynamic constraints were set up (tsdbInitDynConstrDimStyles).
    bool dynConstrDimStylesInitialized() const { return m_dynConstrDimStyles; }
    void setDynConstrDimStylesInitialized() { m_dynConstrDimStyles = true; }
    // The annotation-scale context collection of the drawing (host/db/objectcontext.h).
    TsDbObjectContextCollection* annotationScaleCollection();

    // ---- objects ----
    // Adds an object that belongs to no database, owned by the database itself (the caller
    // sets an owner it holds). The object stays open for write; the caller closes it.
    Tsro::ErrorStatus addTsDbObject(TsDbObjectId& id, TsDbObject* obj);
    // The id of the object with that handle, null when there is none.
    TsDbObjectId getObjectId(TsDbHandle handle) const;
    std::uint32_t serial() const { return m_serial; }
    size_t objectCount() const { return m_objects.size(); }
    TsDbHandle handseed() const { return TsDbHandle(m_nextHandle); }
    // Ids of the block references that use a block definition (erased references left out).
    TsDbObjectIdArray blockReferencesOf(TsDbObjectId blockId) const;
    // Leaves in the list only the objects nothing live refers to (and that every drawing does
    // not need): those that may be erased without leaving a reference to nothing.
    Tsro::ErrorStatus purge(TsDbObjectIdArray& ids) const;

    // ---- copies ----
    // Copies objects into an owner of this database (a block for entities), with what they
    // own; other references stay as they are. The mapping receives every pair.
    Tsro::ErrorStatus deepCloneObjects(const TsDbObjectIdArray& ids, TsDbObjectId ownerId, TsDbIdMapping& mapping,
                                       bool deferXlation = false);
    // Copies objects of this database into an owner of the mapping's destination (or of
    // destination), with what they own and what they need (layers, linetypes, text styles,
    // block definitions): a record whose name the destination has is kept (kDrcIgnore) or
    // replaced (kDrcReplace). A failure leaves the destination unchanged.
    Tsro::ErrorStatus wblockCloneObjects(const TsDbObjectIdArray& ids, TsDbObjectId ownerId, TsDbIdMapping& mapping,
                                         TsDb::DuplicateRecordCloning drc, bool deferXlation = false);
    // A new database holding a copy of the whole drawing.
    Tsro::ErrorStatus wblock(TsDbDatabase*& output);
    // A new database whose model space holds copies of the objects; its insertion base is the
    // base point.
    Tsro::ErrorStatus wblock(TsDbDatabase*& output, const TsDbObjectIdArray& ids, const TsGePoint3d& basePoint,
                             TsDb::DuplicateRecordCloning drc = TsDb::kDrcIgnore);
    // A new database whose model space holds a copy of the block's entities.
    Tsro::ErrorStatus wblock(TsDbDatabase*& output, TsDbObjectId blockId);
    // Makes the model space of another database the block definition of that name here (a
    // block of that name is redefined). Blocks and records of the other database whose names
    // are here already keep their definitions here.
    Tsro::ErrorStatus insert(TsDbObjectId& blockId, const TsString& blockName, TsDbDatabase* source,
                             bool preserveSourceDatabase = true);
    // Copies the model space of another database into this model space, transformed.
    Tsro::ErrorStatus insert(const TsGeMatrix3d& transform, TsDbDatabase* source, bool preserveSourceDatabase = true,
                             TsDbObjectIdArray* newIds = nullptr);

    // ---- reactors and undo ----
    void addReactor(TsDbDatabaseReactor* reactor);
    void removeReactor(TsDbDatabaseReactor* reactor);
    bool hasReactor(const TsDbDatabaseReactor* reactor) const;
    size_t reactorCount() const { return m_reactors.size(); }
    // The undo journal; null unless recording was switched on (documents do).
    TsDbUndoJournal* undoJournal() const { return m_journal.get(); }
    void enableUndoRecording(bool on);

    // ---- for the database's own classes ----
    TsDbObject* objectAt(TsDbHandle handle) const;
    static TsDbDatabase* fromSerial(std::uint32_t serial);
    // Change counts that caches compare: of symbol table records (added, renamed, erased) and
    // of block references (added, changed, erased). Undo moves both on.
    std::uint64_t symbolChangeCount() const { return m_symbolChanges; }
    std::uint64_t referenceChangeCount() const { return m_referenceChanges; }
    void noteChange() { m_dbmod = true; }
    void noteSymbolChange() { ++m_symbolChanges; m_dbmod = true; }
    // Changes of which records a table holds by which name (added, renamed, erased, restored): the
    // tables' name maps compare it, so that a change inside a record does not rebuild them.
    std::uint64_t nameChangeCount() const { return m_nameChanges; }
    void noteNameChange() { ++m_nameChanges; noteSymbolChange(); }
    void noteReferenceChange() { ++m_referenceChanges; m_dbmod = true; }
    // Puts a new object into the store with its owner, open for write, and journals it; the
    // caller links it into its owner and then calls fireObjectAppended.
    TsDbObjectId attach(TsDbObject* obj, TsDbObjectId owner);
    void fireObjectOpenedForModify(TsDbObject* obj);
    void fireObjectModified(TsDbObject* obj);
    void fireObjectErased(TsDbObject* obj, bool erased);
    void fireObjectAppended(TsDbObject* obj);
    void fireObjectUnAppended(TsDbObject* obj);
    // Puts an object into the store under a handle (a new one when null) with an owner.
    TsDbObjectId adopt(TsDbObject* obj, TsDbObjectId owner, TsDbHandle handle = TsDbHandle());
    // Takes an object out of the store; the caller deletes it.
    std::unique_ptr<TsDbObject> release(TsDbHandle handle);
    TsDbHandle allocateHandle() { return TsDbHandle(m_nextHandle++); }
    void setHandseed(std::uint64_t next) { if (next > m_nextHandle) m_nextHandle = next; }
    // The header before a change, for the undo journal.
    void saveHeaderForUndo();
    void restoreHeader(const TsDbHeader& h) { m_header = h; noteChange(); }

private:
    friend class TsDbDxfReader;
    friend class TsDbDxfWriter;
    friend class TsDbCloner;
    friend class TsDbUndoJournal;
    TsDbDatabase(bool buildDefaultDrawing, bool noDocument, bool announce);
    void buildDefaultDrawing();
    // Replaces the whole content by another database's (used when a file was read).
    void takeContentOf(TsDbDatabase& other);
    TsDbObjectId recordOf(TsDbObjectId tableId, const TsString& name) const;
    Tsro::ErrorStatus readFile(const TsString& path);

    TsString m_fileName;
    TsString m_originalFileName;
    bool m_noDocument = false;
    bool m_announced = false;
    std::uint32_t m_serial = 0;
    std::uint64_t m_nextHandle = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<TsDbObject>> m_objects;
    TsDbObjectId m_blockTable, m_layerTable, m_linetypeTable, m_textStyleTable, m_regAppTable, m_namedObjects;
    TsDbObjectId m_viewportTable;
    TsDbObjectIdArray m_keptTables;
    TsDbHeader m_header;
    bool m_dbmod = false;
    int m_isolines = 4;
    bool m_dynConstrDimStyles = false;
    std::uint64_t m_symbolChanges = 0;
    std::uint64_t m_referenceChanges = 0;
    std::uint64_t m_nameChanges = 0;
    TsReactorList<TsDbDatabaseReactor> m_reactors;
    std::unique_ptr<TsDbUndoJournal> m_journal;
    TsString m_lastReadMessage;
    mutable TsString m_lastWriteMessage;
    TsString m_lastCopyMessage;
    std::unique_ptr<TsDbObjectContextCollection> m_annotationScales;
    // Block references per block definition, rebuilt when the change count moved on.
    mutable std::unordered_map<TsDbObjectId, TsDbObjectIdArray> m_refIndex;
    mutable std::uint64_t m_refIndexChange = ~std::uint64_t(0);
};

// The database that commands and queries work on by default; null when there is none.
TsDbDatabase* tsdbWorkingDatabase();
void tsdbSetWorkingDatabase(TsDbDatabase* db);

// Reads and writes of the drawing's summary information.
Tsro::ErrorStatus tsdbGetSummaryInfo(TsDbDatabase* db, TsDbDatabaseSummaryInfo& info);
Tsro::ErrorStatus tsdbPutSummaryInfo(TsDbDatabase* db, const TsDbDatabaseSummaryInfo& info);
// The current user coordinate system of a drawing, to the world. This host keeps no user
// coordinate systems, so it is the world's own (the identity); true when the drawing is there.
bool tsdbUcsMatrix(TsGeMatrix3d& matrix, TsDbDatabase* db = nullptr);
// Sets the drawing's modified flag; returns the earlier value.
bool tsdbSetDbmod(TsDbDatabase* db, bool modified);
// Sets up the dimension styles of dynamic constraints in a drawing opened without the host's
// application module. This host has no constraints: the database is only marked as set up.
Tsro::ErrorStatus tsdbInitDynConstrDimStyles(TsDbDatabase* db);

// Counters of the database's work, for tests that check a file is read only once.
struct TsDbCounters {
    std::uint64_t filesRead = 0;          // drawing files read (successfully or not)
    std::uint64_t blockTablesOpened = 0;  // block tables opened, for read or write
};
TsDbCounters& tsdbCounters();
