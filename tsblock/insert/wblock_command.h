#pragma once
// WBLOCK: writes a block, selected objects or the whole drawing to a drawing file, as chosen in
// the Write Block dialog.

#include "tsblock/insert/block_command.h"

class CWblockCommand : public CBlockCommand {
public:
    CWblockCommand() = default;
    Status runDialog() override;
    // 0 written, 2 failed. The source objects are erased or replaced only once the file exists.
    int writeBlock();

    int saveFormat = 0;
    TsDbObjectIdArray spareIds;
    bool writeObjects = true;
    bool writeEntireDrawing = false;
    TsString targetPath;
};

void runWblockCommand();

// The drawing version a save format gives a target: the host's version code.
int wblockVersionOfSaveFormat(int saveFormat, bool dxfTarget);

extern "C" void WBLOCK();
