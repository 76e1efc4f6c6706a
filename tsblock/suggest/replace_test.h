#pragma once
// The developer commands that try the similar-block search from inside the host: BlockReplaceTest
// picks one block reference, writes its SVG and a request naming it, and starts a search through
// the module's own service, as another module would; CancelBlockReplaceTest aborts those searches.

#include "host/base/tsstring.h"
#include "tsblock/suggest/search_task.h"

#include <utility>
#include <vector>

// The test's search task: its three files lie in a folder of the run's own.
class TsBlockSearchTaskTest : public IBlockSearchTask {
public:
    TsBlockSearchTaskTest(const TsString& requestPath, const TsString& resultPath, const TsString& workFolder,
                          const TsString& targetBlockName);
    const TsString& blockInfoJsonPath() const override { return m_requestPath; }
    const TsString& resultJsonPath() const override { return m_resultPath; }
    const TsString& workFolder() const override { return m_workFolder; }
    // Reports the result (both arguments are not needed: the result file says it all).
    void onCompleted(bool failed, const TsString& payload) override;
    ~TsBlockSearchTaskTest() override;

    const TsString& targetBlockName() const { return m_targetBlockName; }

private:
    TsString m_requestPath;
    TsString m_resultPath;
    TsString m_workFolder;
    TsString m_targetBlockName;
};

class TsBlockReplaceResultParser {
public:
    // {"shape":[svg paths],"text":[block names]}, one entry per pair; true when written.
    static bool createRequestJsonFile(const TsString& path, const std::vector<std::pair<TsString, TsString>>& pairs);
};

// A fresh folder of its own for one run of the test (removed with the module's temporary
// folders); empty when none could be made.
TsString makeReplaceTestRunFolder();

void blockReplaceTestCommand();
void cancelBlockReplaceTestCommand();
