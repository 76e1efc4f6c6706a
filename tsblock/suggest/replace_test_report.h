#pragma once
// The reports of a similar-block search that the replacement test started: the suggestions on the
// command line, a thumbnail of each, an HTML table shown in a window of the host, and a text file.
// Everything but the check for the result file and its parse is printed or written only while the
// module's debug-log flag is on.

#include "host/base/tsstring.h"
#include "tsblock/metadata/block_thumbnail_task.h"

#include <memory>
#include <vector>

// One result of the search (an element of the result's "blocks").
struct TsSuggestedBlock {
    TsString dwgPath;
    TsString dwgPathHash;
    TsString name;
    TsString code;
    TsString handle;
    int index = 0;
    float distOrScore = 0;
    float shapeWeight = 0;
    float textWeight = 0;
};

// The reports' thumbnail request: 64 pixels square, the host's resolution and theme.
class ThumbnailCreatorTest : public IBlockThumbnailCreationTask {
public:
    ThumbnailCreatorTest(const TsString& drawingPath, const TsString& blockName, int size = 64);
    const TsString& getThumbnailBlockName() const override { return m_blockName; }
    const TsString& getThumbnailDrawingPath() const override { return m_drawingPath; }
    int getThumbnailDpi() const override;
    int getThumbnailWidth() const override { return m_size; }
    int getThumbnailHeight() const override { return m_size; }
    // True without a COLORTHEME variable, else whether its short value is not 0.
    bool isThumbnailLightTheme() const override;
    bool isThumbnailTransparent() const override { return false; }
    void onThumbnailCreated(const TsString& blockName, const TsString& pngPath) override;
    const TsString& pngPath() const { return m_pngPath; }

private:
    TsString m_drawingPath;
    TsString m_blockName;
    int m_size;
    TsString m_pngPath;
};

// Every thumbnail request the reports made, kept until module exit (a late answer still finds it).
std::vector<std::shared_ptr<ThumbnailCreatorTest>>& suggestThumbnailTasks();

// The completion report of a search for the target block.
void reportSuggestResult(const TsString& targetBlockName, const TsString& resultPath);
// The results of a result file; empty for a missing or unparsable one, cut at an element that
// cannot be read.
std::vector<TsSuggestedBlock> parseSuggestResultJson(const TsString& resultPath);
std::vector<TsSuggestedBlock> parseSuggestResultText(const std::string& text);
// True when a thumbnail PNG is known when it returns (pngPath then names it).
bool makeSuggestThumbnail(const TsString& drawingPath, const TsString& blockName, TsString& pngPath);
// Writes the HTML report and shows it in a window of the host, replacing the window of the last.
void showSuggestHtmlReport(const std::vector<TsSuggestedBlock>& results);
// The page's path, empty when it could not be written.
TsString writeSuggestHtmlReport(const TsString& fileName, const std::vector<TsSuggestedBlock>& results);
// The text report's path, empty when it could not be written.
TsString writeSuggestTextReport(const TsString& fileName, const TsString& targetBlockName,
                                const std::vector<TsSuggestedBlock>& results);

// Text safe in HTML text and in quoted attributes.
TsString escapeHtml(const TsString& text);
// A file path as an image source: '%', '#', '?' and blanks percent-encoded, then escaped for HTML.
TsString htmlImageSource(const TsString& path);
// Tab, CR and LF as \t, \r and \n: one result stays one line of the text report.
TsString escapeReportLine(const TsString& text);

// The window of the last HTML report, null when none is open.
void* suggestReportWindow();
// Destroys the report window, if any (module exit).
void closeSuggestReportWindow();
