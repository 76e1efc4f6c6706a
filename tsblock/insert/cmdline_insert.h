#pragma once
// The command-line insertion commands ("-INSERTCONTENT", "-INSERTDRAWINGASBLOCK") and the two ways a
// prepared insert model reaches execution from a command: the host's "-INSERT" at command version 3,
// which reads the pending insert data, and the "*ModelessBlockInsert" handler, which validates the
// block path and inserts it directly or drags it into place inside an insert guard.

#include "host/base/tsstring.h"
#include "host/ed/draginsert.h"

class TsBlockInsertData;

// The command-line commands' insert model, "InsertContentBlockCommandLineUI", made on first use.
TsBlockInsertData* findInsertContentCommandLineUi();

// Puts the named block back into the working drawing's recent list when it goes, while armed.
class TsRestoreRecentBlockItem {
public:
    TsRestoreRecentBlockItem() = default;
    virtual ~TsRestoreRecentBlockItem();
    TsRestoreRecentBlockItem(const TsRestoreRecentBlockItem&) = delete;
    TsRestoreRecentBlockItem& operator=(const TsRestoreRecentBlockItem&) = delete;
    void arm(const TsString& storedName) {
        m_blockName = storedName;
        m_armed = true;
    }

private:
    TsString m_blockName;
    bool m_armed = false;
};

// The "-INSERT" route of the pending data: the host's insert command sent to the active document at
// command version 3, after two cancels when a command is in progress there. False without a document.
bool sendCommandLineInsert();
// The "*ModelessBlockInsert" handler on the pending data; it leaves its result in the data's
// insertSucceeded and errorCode, and answers insertSucceeded.
bool modelessBlockInsert();
// The drag insertion of the pending data; it sets insertSucceeded.
void runModelessDragInsert();

// The commands.
void modelessBlockInsertCommand();
void insertContentCommand();
void insertDrawingAsBlockCommand();

// The dialogue; each answers false when the command is to end.
bool promptDrawingFileDialog(TsString& path);
bool promptContentPath(TsString& path);
bool promptBlockInFile(const TsString& path, TsString& name);
bool promptBlockNameFromPath(const TsString& path, TsString& name);

// The hand-overs of the insert model to this file, made at load and taken back at unload.
void installCommandLineInsertHandOver();
void removeCommandLineInsertHandOver();

extern "C" {
// The pending insert data as the host's "-INSERT" takes it; false when it names no block.
bool tsBlockPendingInsertRequest(TsEdInsertRequest* request);
}
