#pragma once
// Helpers of the metadata cache's tests.

#include "host/ed/input.h"
#include "host/gs/gdiplus.h"
#include "host/ed/print.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/metadata/block_file_metadata.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

// Names as UTF-8, for comparing lists.
inline std::vector<std::string> tsTestUtf8(const std::vector<TsString>& names) {
    std::vector<std::string> out;
    for (const TsString& n : names) out.push_back(n.toUtf8());
    return out;
}

// The imaging library started, as the module's initialisation starts it.
struct TsTestGdiplus {
    TsTestGdiplus() {
        GdiplusStartupInput input;
        EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), 0);
    }
    ~TsTestGdiplus() {
        if (token) GdiplusShutdown(token);
    }
    std::uintptr_t token = 0;
};

// A library drawing the host writes: blocks of two lines each (none for a block named "Empty") and
// a circle in model space; shift changes the geometry, so that a drawing can be edited.
TsString tsTestWriteLibraryDrawing(const std::string& path, const std::vector<std::string>& blocks, double shift = 0,
                                   const std::string& thumbnail = std::string());

// A library in a cloud sync folder of the technology, with client ids switched on: the machine's id
// read, the folder registered as a file source (until the fixture goes) and "<folder>/Lib" made.
struct TsTestCloudLibrary {
    explicit TsTestCloudLibrary(const std::string& technology);
    ~TsTestCloudLibrary();
    TsTestGdiplus gdiplus;
    TsString id;
    std::string lib;
};

// The record with its file names in reach.
class TsTestMetadataProbe : public TsBlockFileMetadata {
public:
    using TsBlockFileMetadata::TsBlockFileMetadata;
    TsString root() const { return metadataRoot(); }
    void drawingPreview(TsString& full, TsString& name) const { dwgPreviewFilePath(dwgFile(), full, name); }
    void sizedDrawingPreview(TsString& full, TsString& name) const { dwgRefinedPreviewFilePath(dwgFile(), full, name); }
    void blockPreview(const TsString& block, TsString& full, TsString& name) const {
        metadataPreviewFilePath(block, full, name);
    }
};

// The console of a job as the senders see it: the engine's tokens queued as answers, the announcements
// captured and turned into the envelopes the engine would hand the item.
struct TsTestConsole {
    TsTestConsole() {
        tsTestStartHost();
        TsEdInput::instance().clear();
    }
    ~TsTestConsole() { TsEdInput::instance().clear(); }

    // The announced paths in order; names() their output names.
    std::vector<std::string> announcements() const {
        std::vector<std::string> paths;
        names.clear();
        std::string text = out.utf8();
        std::regex line("!TSESAPI:onOutputReady\\(([^,]*),(.*),(True|False)\\)\n");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            EXPECT_EQ((*it)[3].str(), "False");
            names.push_back((*it)[1].str());
            paths.push_back((*it)[2].str());
        }
        return paths;
    }
    static std::string envelope(const std::string& name, const std::string& path) {
        Json::Value root;
        root["data"]["name"] = name;
        root["data"]["url"] = path;
        return jsonToString(root);
    }

    TsOutputCapture out;
    mutable std::vector<std::string> names;
};
