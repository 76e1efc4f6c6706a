#pragma once
// The commands the console copy of the host runs for the job engine's extractions: previews of listed
// blocks of the current drawing (ExtractBlockPreview), the block list and previews of all its blocks
// (ExtractAllBlockPreviews), and the block list of a drawing by path (ExtractBlockNameList). Each
// reads its inputs at prompts, writes PNGs and result files below the output folder it is given,
// announces each result file on the console and prints its progress.
//
// Result files are composed whole and written to a temporary name beside their target, then
// renamed: a killed console leaves each whole or absent. A file that is not written (no results
// folder, a write that failed, a drawing that does not open) is not announced.

#include "host/base/tsstring.h"
#include "host/db/object.h"
#include "tsblock/jobs/result_files.h"

#include <vector>

// The answer to a prompt without the double quotes at its ends; false unless the read was normal.
bool promptStringInput(const TsString& prompt, TsString& text);
TsString makeGuidString();
// A number answer as the C runtime reads one: blanks, a sign, the leading digits (clamped to int);
// 0 without digits.
int promptAnswerInt(const TsString& text);
// "<folder>/<GUID>.png", the folder made (one level) when missing; empty, with message 62893, when
// it cannot be.
TsString makeUniquePngPath(const TsString& folder);
// The folder's parent exists (made, one level, when missing).
bool ensureFolder(const TsString& folder);
// The folder exists (it and its parent made, one level each, when missing).
bool ensureOutputFolder(const TsString& folder);
// "<folder>/results/", made when missing; empty when it cannot be.
TsString makeResultsFolder(const TsString& folder);

TsString generateBlockPreviewPng(const TsString& folder, TsDbObjectId blockId, const TsString& drawingPath,
                                 const TsString& blockName, int width, int height, int red, int green, int blue,
                                 bool useBlackForWhite);
// The previews result file of the records in "<folder>/results/"; its path, or empty when it was not
// written.
TsString writeBlockPreviewsJson(const TsString& drawingPath, const std::vector<TsBlockPreviewResult>& results,
                                const TsString& folder);
void emitPartialPreviewResult(const TsString& drawingPath, const TsString& blockName,
                              std::vector<TsBlockPreviewResult>& results, const TsString& folder,
                              const TsString& pngPath, int width, int height, int red, int green, int blue,
                              bool useBlackForWhite);
int extractBlockPreview(const TsString& drawingPath, const std::vector<TsBlockPreviewInfo>& requests,
                        const TsString& folder, std::vector<TsBlockPreviewResult>& results);
int extractAllBlockPreviews(const TsString& drawingPath, const TsString& folder, int width, int height, int red,
                            int green, int blue, bool useBlackForWhite);
std::string blockListEntryJson(const TsString& blockName, bool isAnnotative, bool isDynamic, bool isScaleUniform,
                               bool isExplodable, int insUnit);
// The block-list result file's path, or empty when none was written.
TsString extractBlockNameList(const TsString& drawingPath, const TsString& folder);

void extractBlockPreviewCommand();
void extractAllBlockPreviewsCommand();
void extractBlockNameListCommand();
