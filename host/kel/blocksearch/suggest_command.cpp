// BLOCKSUGGEST: the search stand-in's scorer (see scorer.h) as the console runs it for a job; its
// report goes into the working folder, which is the job's folder.

#include "host/base/resultcodes.h"
#include "host/ed/hostcommands.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/kel/blocksearch/scorer.h"
#include "host/pal/fs.h"

#include <unistd.h>

#include <climits>

TS_HOST_COMMAND(BLOCKSUGGEST) {
    TsBlockSuggestArguments a;
    TsString* fields[] = {&a.blockInfoJson, &a.fileList, &a.encodeFile, &a.result,
                          &a.version,       &a.threshold, &a.topK,      &a.method};
    const std::vector<TsString>& names = tsBlockSuggestArgumentNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (tsedGetString(1, names[i] + u": ", *fields[i]) != TsRt::Normal) {
            tsHostCommandFailed(u"no answer for " + names[i]);
            return;
        }
    }
    char cwd[PATH_MAX];
    TsString folder = ::getcwd(cwd, sizeof cwd) ? tsPalPathFromNative(cwd) : TsString();
    TsString error;
    if (!tsBlockSuggestRun(a, folder, error)) {
        tsutPrintf(u"\nBLOCKSUGGEST: %s", error);
        tsHostCommandFailed(error);
        return;
    }
    tsutPrintf(u"\nBLOCKSUGGEST: the result is in %s", a.result);
}
