/*
 * Turns the blocks of a drawing into PNG previews and JSON lists, and announces each finished JSON
 * file through TsLocalServer::OnOutputReady. The commands at the end prompt for their inputs and
 * pass them to the extract functions, which prepare the output folder, open the drawing's
 * database, look up blocks by name or by filter, and render or describe them. PNGs go into the
 * output folder and JSON files into its "results/" subfolder, so the output folder must exist
 * before the first JSON file is written. Failures are printed to the console and come back as an
 * empty path or a lower count, which lets a run go on past a block that cannot be drawn.
 */
#include "tsblock/jobs/extraction_commands.h"

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/database.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/unique.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_tree.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/metadata/preview_png.h"
#include "tsblock/module/block_service.h"

#include <algorithm>
#include <climits>

namespace {

// Keys passed to loadBlockResourceString: the kMsg values go through message(), the kPrompt values
// through promptNonEmpty(). A number changed here must match an entry in the string resources.
enum : unsigned {
    kMsgMakingPreview = 6109,
    kMsgBlocksFound = 28151,
    kMsgPngMade = 32278,
    kMsgNoPng = 55033,
    kMsgPngFailed = 16117,
    kMsgPreviewsMade = 25017,
    kMsgAllPreviewsMade = 56981,
    kMsgResultWritten = 8904,
    kMsgCannotOpen = 54501,
    kMsgCannotMakeFolder = 62893,
    kMsgNoParentFolder = 15133,
    kMsgCannotMakeParent = 8129,
    kPromptDrawing = 688,
    kPromptBlocksJson = 47190,
    kPromptOutputFolder = 22881,
    kPromptListFolder = 62633,
    kPromptWidth = 24367,
    kPromptHeight = 20347,
    kPromptColour = 27728,
    kPromptBlackForWhite = 44013,
};

// The loaded string is itself the format, so the number, order and types of the arguments have to
// suit the placeholders in that resource.
template <typename... Args>
void message(unsigned id, const Args&... args) {
    tsutPrintf(loadBlockResourceString(id), args...);
}

bool endsWithSeparator(const TsString& folder) { return folder.endsWith(u"/") || folder.endsWith(u"\\"); }
// Adds a slash where none ends the path: "out" becomes "out/", while "out/" and "out\" stay as
// they are.
TsString withSeparator(const TsString& folder) { return endsWithSeparator(folder) ? folder : folder + u"/"; }

// One level, in a parent that must already be there.
bool makeFolderLevel(const TsString& folder) {
    // An existing folder counts as success, so callers can ask for the same folder again for each
    // PNG or result file.
    if (tsPalIsFolder(folder)) return true;
    // Trailing separators go first so that the parent is looked up from the folder's own name:
    // "a/b//" becomes "a/b". The length test keeps a lone "/" from being stripped to nothing.
    TsString bare = folder;
    while (endsWithSeparator(bare) && bare.length() > 1) bare = bare.left(bare.length() - 1);
    TsString parent = tsPalParentFolder(bare);
    // A missing parent ends the attempt before anything is created, which limits this function to
    // one new level. An empty parent is let through.
    if (!parent.isEmpty() && !tsPalIsFolder(parent)) return false;
    tsPalCreateFolders(bare);
    // Success is judged by looking at the disk again, not by the create call, so a folder that
    // another process made in the meantime counts as well.
    return tsPalIsFolder(bare);
}

// An empty name stands for the drawing itself, and a leading "*" marks layout and anonymous
// blocks. List loops skip such names; generateBlockPreviewPng answers them with the drawing's own
// preview.
bool unnamedBlock(const TsString& name) { return name.isEmpty() || name.startsWith(u"*"); }

// The blocks of a drawing a list offers: no dependents of references, layouts, anonymous or
// reserved blocks.
TsDbObjectIdArray listedBlocks(TsDbDatabase* db) {
    TsDbObjectIdArray ids;
    TsContentUtils::BlockFilterConditions conditions;
    conditions.setExcludeReservedBlocks(true);
    TsContentUtils::getDwgBlocksWithFilter(db, TsString(), ids, conditions);
    // The count is taken before the callers drop unnamed blocks, so it can be higher than the
    // number of entries they produce.
    message(kMsgBlocksFound, static_cast<int>(ids.size()));
    return ids;
}

// Writes a result file whole, or reports why not.
bool writeResultFile(const TsString& path, const std::string& bytes) {
    TsString why;
    if (tsPalWriteFileAtomic(path, bytes, &why, TsPalLinkPolicy::Replace)) return true;
    message(kMsgCannotOpen, path);
    if (!why.isEmpty()) tsutPrintf(u" %s", why);
    return false;
}

TsBlockPreviewResult previewRecord(const TsString& drawingPath, const TsString& blockName, int width, int height,
                                   int red, int green, int blue, bool useBlackForWhite, const TsString& pngPath) {
    TsBlockPreviewResult r;
    r.info.fileName = drawingPath;
    r.info.blockName = blockName;
    r.info.width = width;
    r.info.height = height;
    r.info.bkColorRed = red;
    r.info.bkColorGreen = green;
    r.info.bkColorBlue = blue;
    r.info.bUseBlackForWhite = useBlackForWhite;
    // Records built here always carry false; extractBlockPreview copies its request instead and so
    // keeps the flag that came with it.
    r.info.bForTooltip = false;
    r.pngFilePath = pngPath;
    return r;
}

// Keeps the record, writes a result file of it alone and announces that file.
void addPartialResult(const TsString& drawingPath, TsBlockPreviewResult record,
                      std::vector<TsBlockPreviewResult>& results, const TsString& folder) {
    message(kMsgPngMade, record.pngFilePath);
    // The copy must be stored before the next line moves from the record. It stays in the results
    // even if its own file cannot be written, so a later file of all results still includes it.
    results.push_back(record);
    TsString path = writeBlockPreviewsJson(drawingPath, {std::move(record)}, folder);
    if (!path.isEmpty()) TsLocalServer::OnOutputReady(u"BlockPreviewPartialJsonStrResult", path, true);
}

// The current document's file; false when the host has none.
bool currentDrawing(TsString& drawingPath) {
    TsApDocumentManager* manager = tsDocManagerPtr();
    TsApDocument* doc = manager ? manager->curDocument() : nullptr;
    if (!doc) return false;
    drawingPath = doc->fileName();
    return true;
}

// A cancelled prompt and an empty answer look the same to the caller, which then ends its command.
// An answer made up of quotes alone counts as empty too.
bool promptNonEmpty(unsigned promptId, TsString& text) {
    return promptStringInput(loadBlockResourceString(promptId), text) && !text.isEmpty();
}

}  // namespace

bool promptStringInput(const TsString& prompt, TsString& text) {
    text.clear();
    TsString answer;
    if (tsedGetString(1, prompt, answer) != TsRt::Normal) return false;
    // Strips every double quote from both ends and leaves inner ones alone. For the five
    // characters "a b" with its quotes, from becomes 1 and to becomes 4, so mid(1, 3) gives a b.
    // The from < to tests stop both loops on an answer of quotes alone.
    size_t from = 0, to = answer.length();
    while (from < to && answer[from] == u'"') ++from;
    while (to > from && answer[to - 1] == u'"') --to;
    text = answer.mid(from, to - from);
    return true;
}

TsString makeGuidString() { return tsPalNewGuidText(); }

// Reads a leading integer and ignores what follows: "  -12px" gives -12, while "" and "abc" give
// 0.
int promptAnswerInt(const TsString& text) {
    size_t i = 0;
    const std::u16string& s = text.str();
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long v = 0;
    // Clamping after each digit keeps v small enough that the next multiplication cannot overflow,
    // however long the input: "99999999999" ends at 2147483647. With a minus sign the lowest
    // result is -2147483647.
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = std::min<long long>(v * 10 + (s[i] - u'0'), INT_MAX);
    return static_cast<int>(negative ? -v : v);
}

// Creates the folder if its parent is there. An empty return means the folder could not be made,
// and the caller then draws nothing.
TsString makeUniquePngPath(const TsString& folder) {
    TsString f = withSeparator(folder);
    if (!makeFolderLevel(f)) {
        message(kMsgCannotMakeFolder, f);
        return TsString();
    }
    return makeResultPngPath(f);
}

// Makes sure of the parent of the given folder, not of the folder itself; ensureOutputFolder adds
// that last level.
bool ensureFolder(const TsString& folder) {
    TsString parent = TsContentUtils::getParentPath(folder);
    if (parent.isEmpty()) {
        message(kMsgNoParentFolder, parent);
        return false;
    }
    if (!makeFolderLevel(parent)) {
        message(kMsgCannotMakeParent, parent);
        return false;
    }
    return true;
}

// Can add up to two levels: for "out/a/b" with just "out" present, ensureFolder makes "a" and the
// next step makes "b". If "out" is missing as well, it fails.
bool ensureOutputFolder(const TsString& folder) {
    if (!ensureFolder(folder)) return false;
    if (makeFolderLevel(folder)) return true;
    message(kMsgCannotMakeFolder, folder);
    return false;
}

// The given folder must already exist, since one level is all that is added. The returned path
// ends in "/", so callers append the file name directly.
TsString makeResultsFolder(const TsString& folder) {
    TsString results = withSeparator(folder) + u"results/";
    if (makeFolderLevel(results)) return results;
    message(kMsgCannotMakeFolder, results);
    return TsString();
}

TsString generateBlockPreviewPng(const TsString& folder, TsDbObjectId blockId, const TsString& drawingPath,
                                 const TsString& blockName, int width, int height, int red, int green, int blue,
                                 bool useBlackForWhite) {
    if (drawingPath.isEmpty()) return TsString();
    TsString png = makeUniquePngPath(folder);
    if (png.isEmpty()) return TsString();
    TsGsColor colour;
    // Components are expected in 0 to 255, because the cast keeps the low eight bits alone.
    colour.m_red = static_cast<std::uint8_t>(red);
    colour.m_green = static_cast<std::uint8_t>(green);
    colour.m_blue = static_cast<std::uint8_t>(blue);
    bool made = false;
    if (!unnamedBlock(blockName)) {
        bool glint = TsContentUtils::useGlintPreviewFlag() == 1 && TsContentUtils::isCurrentDrawing(drawingPath) &&
                     TsContentUtils::isCurrentDwgValidFor2DGlintPreview();
        // A false return from GLINT falls through to the bitmap route below. A true return is
        // settled by whether the file exists, with no second attempt.
        if (glint && TsContentUtils::makeBlockPreviewByGLINT(drawingPath, blockId, png, width, height, red, green, blue)) {
            made = tsPalIsFile(png);
        } else {
            // This is the one route that receives useBlackForWhite; neither GLINT nor the
            // drawing's own preview is given it.
            made = saveBitmapAsPng(
                TsContentUtils::getBlockBitmap(blockId, width, height, &colour, useBlackForWhite), png);
        }
    } else {
        // The drawing's own preview: the picture it stores, else its model space rendered.
        made = saveBitmapAsPng(TsContentUtils::GenerateDwgBitmap(drawingPath, width, height, &colour), png);
    }
    if (made) return png;
    message(kMsgPngFailed, png);
    return TsString();
}

// Serves both the one-record files written after each PNG and the closing file of a whole run. A
// fresh GUID names each file, so earlier results in the folder are kept.
TsString writeBlockPreviewsJson(const TsString& drawingPath, const std::vector<TsBlockPreviewResult>& results,
                                const TsString& folder) {
    // Without its results folder the file would land wherever the console runs: none is written.
    TsString resultsFolder = makeResultsFolder(folder);
    if (resultsFolder.isEmpty()) return TsString();
    TsString path = resultsFolder + makeGuidString() + u".json";
    if (!writeResultFile(path, composeBlockPreviewsResult(drawingPath, results))) return TsString();
    message(kMsgResultWritten, path);
    return path;
}

// An empty pngPath means that rendering failed: it is reported and the results stay unchanged.
void emitPartialPreviewResult(const TsString& drawingPath, const TsString& blockName,
                              std::vector<TsBlockPreviewResult>& results, const TsString& folder,
                              const TsString& pngPath, int width, int height, int red, int green, int blue,
                              bool useBlackForWhite) {
    if (pngPath.isEmpty()) {
        message(kMsgNoPng, blockName, drawingPath);
        return;
    }
    addPartialResult(drawingPath,
                     previewRecord(drawingPath, blockName, width, height, red, green, blue, useBlackForWhite, pngPath),
                     results, folder);
}

// Returns the number of PNGs made and appends to results without clearing it. An empty request
// list returns 0 before any folder is created.
int extractBlockPreview(const TsString& drawingPath, const std::vector<TsBlockPreviewInfo>& requests,
                        const TsString& folder, std::vector<TsBlockPreviewResult>& results) {
    if (drawingPath.isEmpty() || requests.empty() || !ensureOutputFolder(folder)) return 0;
    // The block ids looked up in the loop belong to this database, so it has to stay open until
    // the last preview is drawn.
    TsDbReuseableDatabasePtr db(drawingPath);
    if (!db) {
        message(kMsgCannotOpen, drawingPath);
        return 0;
    }
    int count = 0;
    for (const TsBlockPreviewInfo& request : requests) {
        message(kMsgMakingPreview, request.blockName);
        TsDbObjectId id = findBlockIdByName(request.blockName, db.get(), true);
        TsString png = generateBlockPreviewPng(folder, id, drawingPath, request.blockName, request.width,
                                               request.height, request.bkColorRed, request.bkColorGreen,
                                               request.bkColorBlue, request.bUseBlackForWhite);
        // One failed block is reported and skipped, so the remaining requests are still served.
        if (png.isEmpty()) {
            message(kMsgNoPng, request.blockName, request.fileName);
            continue;
        }
        TsBlockPreviewResult record;
        record.info = request;
        // Replaces the file name given in the request with the drawing that was actually read.
        record.info.fileName = drawingPath;
        record.pngFilePath = png;
        ++count;
        addPartialResult(drawingPath, std::move(record), results, folder);
    }
    message(kMsgPreviewsMade, count);
    return count;
}

int extractAllBlockPreviews(const TsString& drawingPath, const TsString& folder, int width, int height, int red,
                            int green, int blue, bool useBlackForWhite) {
    if (drawingPath.isEmpty() || folder.isEmpty() || !ensureOutputFolder(folder)) return 0;
    TsDbReuseableDatabasePtr db(drawingPath);
    if (!db) {
        message(kMsgCannotOpen, drawingPath);
        return 0;
    }
    TsDbObjectIdArray ids = listedBlocks(db.get());
    std::vector<TsBlockPreviewResult> results;
    // The null id and empty name select the drawing's own preview, which becomes the first record
    // if it can be made.
    TsString own = generateBlockPreviewPng(folder, TsDbObjectId(), drawingPath, TsString(), width, height, red, green,
                                           blue, useBlackForWhite);
    emitPartialPreviewResult(drawingPath, TsString(), results, folder, own, width, height, red, green, blue,
                             useBlackForWhite);
    int count = own.isEmpty() ? 0 : 1;
    for (TsDbObjectId id : ids) {
        TsString name = TsContentUtils::getBlockName(id);
        // Without this skip, generateBlockPreviewPng would take such a name as a request for the
        // drawing's own preview and draw that again.
        if (unnamedBlock(name)) continue;
        TsString png =
            generateBlockPreviewPng(folder, id, drawingPath, name, width, height, red, green, blue, useBlackForWhite);
        emitPartialPreviewResult(drawingPath, name, results, folder, png, width, height, red, green, blue,
                                 useBlackForWhite);
        // Counts PNGs, not blocks: the drawing's own preview plus three named blocks, one of which
        // fails, gives 3.
        if (!png.isEmpty()) ++count;
    }
    // Holds the successful previews alone, and is written even when there are none.
    TsString all = writeBlockPreviewsJson(drawingPath, results, folder);
    if (!all.isEmpty()) {
        // The same file is announced under two result names that differ in the last argument, so
        // both calls are needed for listeners to either name.
        TsLocalServer::OnOutputReady(u"AllBlockPreviewsJsonStrResult", all, true);
        TsLocalServer::OnOutputReady(u"AllBlockPreviewJsonUrlResult", all, false);
    }
    return count;
}

std::string blockListEntryJson(const TsString& blockName, bool isAnnotative, bool isDynamic, bool isScaleUniform,
                               bool isExplodable, int insUnit) {
    // The name is passed twice, once by itself and once as the first field of the entry. The
    // braces fill the entry by position, so their order must follow its fields.
    return composeBlockListEntry(blockName, {blockName, isAnnotative, isDynamic, isScaleUniform, isExplodable, insUnit});
}

TsString extractBlockNameList(const TsString& drawingPath, const TsString& folder) {
    // The list comes first in a run: the output folder is made here as the previews make it.
    if (!ensureOutputFolder(folder)) return TsString();
    TsString resultsFolder = makeResultsFolder(folder);
    if (resultsFolder.isEmpty()) return TsString();
    TsString path = resultsFolder + makeGuidString() + u".json";
    // The folders are prepared before the drawing is opened, so a drawing that fails to open still
    // leaves an output folder and its "results/" behind.
    TsDbReuseableDatabasePtr db(drawingPath);
    if (!db) {
        // No file at all: a list that names the drawing and holds nothing would read as an empty one.
        message(kMsgCannotOpen, drawingPath);
        return TsString();
    }
    TsDbObjectIdArray ids = listedBlocks(db.get());
    // An empty block name makes this object describe the drawing itself; its properties fill the
    // unnamed entry that is passed apart from the block entries.
    TsContentBlock drawing(drawingPath, TsString());
    TsBlockListResultEntry own{TsString(), drawing.isAnnotative(), drawing.isDynamic(), drawing.uniformScale(),
                               drawing.explodable(), static_cast<int>(drawing.insunits())};
    std::vector<TsBlockListResultEntry> blocks;
    for (TsDbObjectId id : ids) {
        TsString name = TsContentUtils::getBlockName(id);
        if (unnamedBlock(name)) continue;
        blocks.push_back({name, TsContentUtils::isAnnotativeBlock(id), TsContentUtils::isDynamicBlock(id),
                          TsContentUtils::isScaleUniformBlock(id), TsContentUtils::isExplodableBlock(id),
                          static_cast<int>(TsContentUtils::blockInsUnit(id))});
    }
    if (!writeResultFile(path, composeBlockListResult(drawingPath, own, blocks))) return TsString();
    message(kMsgResultWritten, path);
    TsLocalServer::OnOutputReady(u"BlockNameListJsonUrlResult", path, false);
    TsLocalServer::OnOutputReady(u"BlockNameFullList", path, true);
    return path;
}

// The collected results are dropped at the end; what the command leaves behind is the files and
// their announcements.
void extractBlockPreviewCommand() {
    TsString drawing, blocks, folder;
    if (!currentDrawing(drawing)) return;
    if (!promptNonEmpty(kPromptBlocksJson, blocks) || !promptNonEmpty(kPromptOutputFolder, folder)) return;
    std::vector<TsBlockPreviewInfo> requests;
    TsLocalServer::getBlockPreviewInfosFromJsonStr(blocks, requests);
    std::vector<TsBlockPreviewResult> results;
    extractBlockPreview(drawing, requests, folder, results);
}

// The prompts come in a fixed order that any script feeding this command must follow: width,
// height, colour, black for white, output folder. An empty or cancelled answer ends the command
// before anything is written.
void extractAllBlockPreviewsCommand() {
    TsString drawing, text, folder;
    if (!currentDrawing(drawing)) return;
    if (!promptNonEmpty(kPromptWidth, text)) return;
    int width = promptAnswerInt(text);
    if (!promptNonEmpty(kPromptHeight, text)) return;
    int height = promptAnswerInt(text);
    if (!promptNonEmpty(kPromptColour, text)) return;
    // White is the starting colour that the parser is given to overwrite.
    int red = 255, green = 255, blue = 255;
    TsLocalServer::parseRGBColorStr(text, red, green, blue);
    if (!promptNonEmpty(kPromptBlackForWhite, text)) return;
    bool useBlackForWhite = TsLocalServer::strToBool(text.toUtf8());
    if (!promptNonEmpty(kPromptOutputFolder, folder)) return;
    // The outcome is not checked: if the list fails, the previews are still tried and prepare the
    // output folder again themselves.
    extractBlockNameList(drawing, folder);
    int count = extractAllBlockPreviews(drawing, folder, width, height, red, green, blue, useBlackForWhite);
    message(kMsgAllPreviewsMade, count, folder);
}

// Asks for the drawing's path instead of taking the current document, as the two preview commands
// do.
void extractBlockNameListCommand() {
    TsString drawing, folder;
    if (!promptNonEmpty(kPromptDrawing, drawing)) return;
    if (!promptNonEmpty(kPromptListFolder, folder)) return;
    extractBlockNameList(drawing, folder);
}
