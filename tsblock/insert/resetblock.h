#pragma once
// RESETBLOCK, the drawings' previews through the Drawing Preview dialog, the developer command
// that prints the recent written blocks, and the builder of command input.

#include "host/base/errorstatus.h"
#include "host/db/objectid.h"
#include "host/ed/resbuf.h"

class TsDbDatabase;

// A chain of text answers for the host's command line.
class CTsCommandStream {
public:
    CTsCommandStream() = default;
    virtual ~CTsCommandStream();
    CTsCommandStream(const CTsCommandStream&) = delete;
    CTsCommandStream& operator=(const CTsCommandStream&) = delete;
    // Appends one whole answer. A text that is null or holds a line end or NUL would run as more
    // than one answer: it is refused, and the status leaves 5100 so that nothing of the stream
    // runs. Whether the status is 5100.
    bool appendString(const char16_t* text);
    // Runs the chain with tsedCmdS and keeps its result as the status (nothing runs unless the
    // status is 5100).
    int run();
    int status = 5100;
    const TsResbuf* chain() const { return m_first; }

private:
    TsResbuf* m_first = nullptr;
    TsResbuf* m_last = nullptr;
};

int resetBlockCommand();
void resetBlockCommandHandler();
void recentWBlockListTestCommand();

extern "C" {
// 0, or 393 when there is no database or the dialog did not make the preview.
Tsro::ErrorStatus tsdbMakeXrefDrawingPreview(const TsDbObjectId& xrefBlockId, TsDbDatabase* db, bool useCurrentView);
Tsro::ErrorStatus tsdbMakeDrawingPreview(TsDbDatabase* db, bool useCurrentView);
}
