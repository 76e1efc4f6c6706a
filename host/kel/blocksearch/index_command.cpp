// BLOCKINDEX: builds the search stand-in's block index (see index.h) of a drawing, of the drawings
// below a folder, or (an empty answer) of the drawings of the user's block libraries.

#include "host/base/resultcodes.h"
#include "host/ed/hostcommands.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/kel/blocksearch/index.h"
#include "host/kel/blocksearch/libraries.h"
#include "host/pal/fs.h"

TS_HOST_COMMAND(BLOCKINDEX) {
    TsString answer;
    if (tsedGetString(1, u"\nDrawing or folder to index <the block libraries>: ", answer) != TsRt::Normal) return;
    answer = answer.trimmed();
    std::vector<TsString> drawings;
    if (answer.isEmpty()) drawings = tsBlockLibraryDrawings();
    else if (tsPalIsFolder(answer)) drawings = tsBlockIndexDrawingsBelow({answer});
    else drawings.push_back(tsPalAbsolutePath(answer));
    int failed = 0, blocks = 0;
    for (const TsString& drawing : drawings) {
        TsBlockIndexOutcome outcome;
        TsString error;
        if (!tsBlockIndexDrawing(drawing, outcome, error)) {
            ++failed;
            tsutPrintf(u"\nBLOCKINDEX: %s is not indexed: %s", drawing, error);
            continue;
        }
        blocks += outcome.blocks;
        for (const TsString& problem : outcome.problems) tsutPrintf(u"\nBLOCKINDEX: %s: %s", drawing, problem);
        tsutPrintf(u"\nBLOCKINDEX: %s: %d blocks in %s", drawing, outcome.blocks, outcome.folder);
    }
    tsutPrintf(u"\nBLOCKINDEX: %d drawings, %d blocks indexed.", static_cast<int>(drawings.size()) - failed, blocks);
    if (failed) tsHostCommandFailed(TsString::format(u"%d drawings could not be indexed", failed));
}
