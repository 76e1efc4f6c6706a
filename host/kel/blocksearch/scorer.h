#pragma once
// The similar-block scorer of the host's search stand-in (see shape.h), run by the job engine for
// "Tessaro.BlockSuggestion+prod" as the console command BLOCKSUGGEST with eight answers.
//
// The target is the request's first pair: "shape"[0] an SVG file, "text"[0] the block's name. Each
// block of each readable encode file of the file list is a candidate; a file that cannot be read is
// skipped and named in the report. A candidate's distance is ws * ds + wt * dt:
//   ds  1 - |A and B| / |A or B| of the two grids (1 when either grid is empty),
//   dt  the edit distance of the case-folded names in UTF-16 units over the longer name (1 when
//       either name is empty),
//   ws/wt by the method: "shape" 1/0, "text" 0/1, "adaptive" 0.8/0.2 (1/0 without a target name).
// Kept are the distances up to Threshold, in ascending order, then file and index order; the first
// TopK of them (0 or less: none) go into the result. Another method, or a Threshold or TopK that is
// no finite number, fails the job.
//
// Outputs: the result JSON {"blocks":[{"dwgPath" (from a file that holds one), "dwgPathHash",
// "name", "code", "handle", "index", "distOrScore", "shapeWeight", "textWeight"}]}, the target's
// encoding as JSON at the encode-file argument, and "report.json" in the job folder: "arguments",
// "target", "files" (the file list), "candidates" (each block's "file" place in that list, "name",
// "index", "shapeDistance", "textDistance", "distOrScore"), "skipped" files with their "reason",
// the number of "results", and the "error" a failed job ends with.
//
// TESSARO_BLOCKSUGGEST_DELAY_MS makes the scorer wait that long before it starts (cancel tests).

#include "host/base/tsstring.h"
#include "host/kel/blocksearch/encodefile.h"

#include <string>
#include <vector>

struct TsBlockSuggestArguments {
    TsString blockInfoJson, fileList, encodeFile, result, version, threshold, topK, method;
};

// The eight answers' names, in the order the command asks for them.
const std::vector<TsString>& tsBlockSuggestArgumentNames();

double tsBlockShapeDistance(const TsBlockShapeGrid& a, const TsBlockShapeGrid& b);
double tsBlockNameDistance(const TsString& a, const TsString& b);
// False for a method the scorer does not know.
bool tsBlockSuggestWeights(const TsString& method, bool haveTargetName, double& shapeWeight, double& textWeight);

struct TsBlockSuggestScored {
    std::size_t file = 0;      // place in the file list
    std::uint64_t index = 0;   // the block's index in its file
    std::size_t order = 0;     // place among all candidates
    double distance = 0;
};
// The candidates kept, best first: distance up to the threshold, then file, index and place order,
// at most topK of them.
std::vector<TsBlockSuggestScored> tsBlockSuggestRank(std::vector<TsBlockSuggestScored> scored, double threshold,
                                                     long long topK);

// A search's outputs as texts: the result, the target's encoding (once the target was read), the
// report, and why it failed.
struct TsBlockSuggestOutput {
    std::string result, encoding, report;
    TsString error;
};
// Reads the inputs and scores; writes nothing. False with out.error when the job fails.
bool tsBlockSuggestCompute(const TsBlockSuggestArguments& args, TsBlockSuggestOutput& out);
// Runs a whole search; the report goes into reportFolder. False with the reason the job fails for.
bool tsBlockSuggestRun(const TsBlockSuggestArguments& args, const TsString& reportFolder, TsString& error);
