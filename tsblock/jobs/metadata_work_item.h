#pragma once
// The work item that has the job engine extract one drawing's block metadata into its ".blocksMetadata"
// folder, and the command "sendworkitem" that sends one for a typed drawing path. The item only says
// what the engine tells it; the metadata lands in the cache, where its readers find it.

#include "host/kel/workitem.h"

#include <cstdint>

class TsBlockFileMetadataWorkItem : public TsKelLocalWorkItem {
public:
    // The results folder is the drawing's ".blocksMetadata" folder, made when missing, but only in a
    // folder that exists: a mistyped path makes no folders. Without it the results folder and the id
    // stay empty (the engine then refuses the item for its "Results").
    explicit TsBlockFileMetadataWorkItem(const TsString& drawingPath);
    ~TsBlockFileMetadataWorkItem() override;

    void onPending(const TsString& json) override;
    void onProgress(const TsString& json) override;
    void onSuccess(const TsString& json) override;
    void onFailure(const TsString& json) override;
    void onComplete() override;
    void onOutputFileReady(const TsString& path) override;
    void onOutputJsonReady(const TsString& envelope) override;

    TsString workItemActivityId() const override;
    // MetadataParam (the display's DPI, asked each time), HostDwg (the path as given), Results.
    std::vector<TsKelWorkItemArgument> workItemArguments() const override;

    const TsString& drawingPath() const { return m_drawingPath; }
    const TsString& resultsFolder() const { return m_resultsFolder; }

private:
    TsString m_drawingPath;
    TsString m_resultsFolder;  // '/' throughout
};

// The 64-bit FNV-1a hash of a text's UTF-16 code units, low byte first.
std::uint64_t fnv1aOfUtf16(const TsString& text);

// The command "sendworkitem".
void sendWorkItemCommand();
