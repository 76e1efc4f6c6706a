#pragma once
// The drawing database.

#include "host/rx/object.h"

class TsDbDatabase : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbDatabase)
public:
    // A new database; buildDefaultDrawing gives it the tables and records of an empty drawing.
    // Every database announces itself to the event service, and its end too.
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

private:
    TsString m_fileName;
    TsString m_originalFileName;
    bool m_noDocument = false;
};

// The database that commands and queries work on by default; null when there is none.
TsDbDatabase* tsdbWorkingDatabase();
void tsdbSetWorkingDatabase(TsDbDatabase* db);
