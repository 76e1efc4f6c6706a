/*
 * Ranks the blocks of a set of encode files by how close their picture and name come to one target
 * block, and turns the ranking into JSON texts. tsBlockSuggestRun lets tsBlockSuggestCompute read
 * and score in memory, then writes the texts out itself. The compute step grids the target's SVG,
 * makes a candidate of each block, weighs a shape and a name distance into one number and hands
 * these numbers to tsBlockSuggestRank. Candidates point into the encode files read before, so
 * those stay in place until the result is built.
 */
#include "host/kel/blocksearch/scorer.h"

#include "host/kel/protocol.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

const std::vector<TsString>& tsBlockSuggestArgumentNames() {
    // The order has to match the values array in tsBlockSuggestCompute, which pairs names and
    // arguments by position.
    static const std::vector<TsString> names{u"BlockInfoJson", u"FileList", u"EncodeFile", u"Result",
                                             u"Version",       u"Threshold", u"TopK",      u"Method"};
    return names;
}

double tsBlockShapeDistance(const TsBlockShapeGrid& a, const TsBlockShapeGrid& b) {
    // With this case gone the union below holds at least one cell, so the division is defined. 30
    // common cells out of 40 in the union give 1 - 0.75 = 0.25.
    if (a.isEmpty() || b.isEmpty()) return 1.0;
    return 1.0 - static_cast<double>(a.commonCount(b)) / static_cast<double>(a.unionCount(b));
}

namespace {

// The edit distance of two folded names over the longer one; row is the caller's buffer.
double foldedNameDistance(const std::u16string& s, const std::u16string& t, std::vector<size_t>& row) {
    if (s.empty() || t.empty()) return 1.0;
    // One row of the edit table is enough: before step i, row[j] is the distance of the first i -
    // 1 units of s to the first j units of t. The buffer may hold an earlier name's values, so all
    // of it that is used is set again here.
    row.resize(t.size() + 1);
    for (size_t j = 0; j <= t.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= s.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= t.size(); ++j) {
            // Keeps the old value before it is overwritten, because the next column needs it as
            // its diagonal.
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (s[i - 1] == t[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    // The edit distance is at most the longer length, so the quotient lies between 0 and 1: "door"
    // against "doors" is one edit over five, 0.2.
    return static_cast<double>(row[t.size()]) / static_cast<double>(std::max(s.size(), t.size()));
}

}  // namespace

double tsBlockNameDistance(const TsString& a, const TsString& b) {
    std::vector<size_t> row;
    return foldedNameDistance(a.toLower().str(), b.toLower().str(), row);
}

bool tsBlockSuggestWeights(const TsString& method, bool haveTargetName, double& shapeWeight, double& textWeight) {
    // The method is compared as spelled, case included. For an unknown one both weights are left
    // as they were.
    if (method == u"shape") shapeWeight = 1, textWeight = 0;
    else if (method == u"text") shapeWeight = 0, textWeight = 1;
    else if (method == u"adaptive") {
        // Without a target name each text distance is 1, so a text weight would only add the same
        // amount to all candidates. With a name, a shape distance of 0.25 and a text distance of
        // 0.2 make 0.8 * 0.25 + 0.2 * 0.2 = 0.24.
        shapeWeight = haveTargetName ? 0.8 : 1.0;
        textWeight = haveTargetName ? 0.2 : 0.0;
    } else
        return false;
    return true;
}

std::vector<TsBlockSuggestScored> tsBlockSuggestRank(std::vector<TsBlockSuggestScored> scored, double threshold,
                                                     long long topK) {
    if (topK <= 0) return {};
    // A distance equal to the threshold is kept. The negated test also drops a NaN, which would
    // break the strict order the sort relies on.
    std::erase_if(scored, [&](const TsBlockSuggestScored& s) { return !(s.distance <= threshold); });
    // Ties are broken down to the place among all candidates, which is different for each of them,
    // so the outcome is the same on each run although std::sort is not stable.
    std::sort(scored.begin(), scored.end(), [](const TsBlockSuggestScored& a, const TsBlockSuggestScored& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.file != b.file) return a.file < b.file;
        if (a.index != b.index) return a.index < b.index;
        return a.order < b.order;
    });
    if (static_cast<unsigned long long>(topK) < scored.size()) scored.resize(static_cast<size_t>(topK));
    return scored;
}

namespace {

// Limit for the request and for the file list, 16 MiB each.
constexpr std::size_t kMaxJsonBytes = std::size_t(16) << 20;

// A whole number text of C's grammar ("0.3", "-2", "1e3"); false for anything else or a non-finite one.
bool finiteNumber(const TsString& text, double& value) {
    std::string s = text.trimmed().toUtf8();
    // strtod would stop at the terminator of an empty text at once, and the test below would then
    // accept it as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // The whole text has to be used up, so "5x" fails; "1e999" fails because it overflows to
    // infinity.
    return end && *end == '\0' && std::isfinite(value);
}

// The error is the end of a sentence that the caller starts with the file's role and path.
bool readJson(const TsString& path, Json::Value& out, TsString& error) {
    std::string bytes;
    if (!tsPalReadFile(path, bytes, kMaxJsonBytes)) {
        error = u"cannot be read";
        return false;
    }
    if (!tsKelParseJsonText(bytes, out) || !out.isObject()) {
        error = u"is no JSON object";
        return false;
    }
    return true;
}

std::string hexOf(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 0xF];
    }
    return s;
}

// A JSON string of UTF-8 text (what is not UTF-8 is repaired first).
bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// A name as the UTF-16 units it is compared by, case folded as the host folds (ASCII directly).
void foldName(const std::string& utf8, std::u16string& out) {
    // Both ways must fold ASCII letters alike, because the target name is folded with toLower()
    // and compared unit by unit with what comes out here.
    if (!isAscii(utf8)) {
        out = TsString::fromUtf8(utf8).toLower().str();
        return;
    }
    out.resize(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        char16_t c = static_cast<unsigned char>(utf8[i]);
        out[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
}

void appendQuoted(std::string& out, const std::string& text) {
    const std::string utf8 = isAscii(text) ? text : TsString::fromUtf8(text).toUtf8();
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Six digits after the point: enough to tell the distances apart in a report.
void appendNumber(std::string& out, double v) {
    char buf[32];
    // to_chars writes a point in any locale, as JSON needs. The buffer is ample for distances from
    // 0 to 1, such as "0.240000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

struct Candidate {
    std::size_t file = 0;
    // Points into the blocks of the encode file at place "file"; that vector must not change while
    // candidates are in use.
    const TsBlockIndexEntry* entry = nullptr;
    double shape = 0, text = 0, distance = 0;
};

void delayIfAsked() {
    // Text that is no finite number above zero means no wait. The wait is capped at 3.6e6 ms, one
    // hour, which also keeps the conversion to a whole number in range.
    double ms = 0;
    if (finiteNumber(tsPalGetEnv(u"TESSARO_BLOCKSUGGEST_DELAY_MS"), ms) && ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(std::min(ms, 3.6e6))));
}

}  // namespace

bool tsBlockSuggestCompute(const TsBlockSuggestArguments& args, TsBlockSuggestOutput& out) {
    // Starts from empty outputs, so nothing of an earlier search is left when this one fails
    // halfway.
    out = TsBlockSuggestOutput{};
    Json::Value report(Json::objectValue);
    Json::Value& a = report["arguments"];
    const TsString* values[] = {&args.blockInfoJson, &args.fileList, &args.encodeFile, &args.result,
                                &args.version,       &args.threshold, &args.topK,      &args.method};
    for (size_t i = 0; i < 8; ++i) a[tsBlockSuggestArgumentNames()[i].toUtf8()] = values[i]->toUtf8();
    report["skipped"] = Json::Value(Json::arrayValue);
    // Every candidate's distances, written as they are computed: a tree of ten thousand rows
    // would cost more than the search.
    std::string candidateRows = "[";
    // Cuts the serialised tree back to before its closing brace and appends the candidate rows as
    // one more member. The rows' closing bracket is added here, so a job that fails before scoring
    // still reports an empty array.
    auto makeReport = [&] {
        std::string text = tsKelJsonText(report);
        while (!text.empty() && text.back() != '}') text.pop_back();
        if (!text.empty()) text.pop_back();
        out.report = (text.empty() ? std::string("{") : text + ",") + "\"candidates\":" + candidateRows + "]}\n";
    };
    // Returns false so that each failing step can leave with "return fail(...)", with the report
    // holding what was gathered up to then.
    auto fail = [&](const TsString& why) {
        out.error = why;
        report["error"] = why.toUtf8();
        makeReport();
        return false;
    };

    delayIfAsked();
    double threshold = 0, topKNumber = 0;
    if (!finiteNumber(args.threshold, threshold)) return fail(u"Threshold is no finite number: " + args.threshold);
    if (!finiteNumber(args.topK, topKNumber)) return fail(u"TopK is no finite number: " + args.topK);
    // The fraction is cut off, so 2.9 asks for 2 and 0.5 for none. The clamp comes before the
    // conversion because a double outside the range of long long has no defined result.
    const long long topK = static_cast<long long>(std::clamp(std::trunc(topKNumber), -1e18, 1e18));

    Json::Value request;
    TsString why;
    if (!readJson(args.blockInfoJson, request, why)) return fail(u"the request " + args.blockInfoJson + u" " + why);
    const Json::Value shapes = request["shape"], texts = request["text"];
    if (!shapes.isArray() || shapes.empty() || !shapes[0].isString())
        return fail(u"the request names no target: its \"shape\" holds no SVG file");
    const TsString targetSvg = TsString::fromUtf8(shapes[0].asString());
    const TsString targetName =
        texts.isArray() && !texts.empty() && texts[0].isString() ? TsString::fromUtf8(texts[0].asString()) : TsString();
    double ws = 0, wt = 0;
    if (!tsBlockSuggestWeights(args.method, !targetName.isEmpty(), ws, wt)) return fail(u"unknown method: " + args.method);

    std::vector<TsBlockShapeRun> runs;
    // An SVG that reads well but draws nothing is no failure: its grid is empty and each shape
    // distance becomes 1.
    if (!tsBlockShapeReadSvgFile(targetSvg, runs, why)) return fail(u"the target " + targetSvg + u" cannot be read: " + why);
    const TsBlockShapeGrid target = tsBlockShapeGridOf(runs);
    Json::Value encoding(Json::objectValue);
    encoding["version"] = args.version.toUtf8();
    encoding["name"] = targetName.toUtf8();
    encoding["svg"] = targetSvg.toUtf8();
    encoding["code"] = target.code();
    encoding["grid"] = hexOf(target.bytes());
    report["target"] = encoding;
    // Set before the file list is read, so tsBlockSuggestRun can write the encoding even if a
    // later step fails.
    out.encoding = tsKelJsonText(encoding) + "\n";

    Json::Value list;
    if (!readJson(args.fileList, list, why)) return fail(u"the file list " + args.fileList + u" " + why);
    const Json::Value files = list["files"];
    if (!files.isArray()) return fail(u"the file list holds no \"files\" array");

    // Sized once for the whole list and never grown, because the candidates keep pointers into its
    // elements.
    std::vector<TsBlockEncodeFile> encodes(files.size());
    std::vector<Candidate> candidates;
    const std::u16string foldedTarget = targetName.toLower().str();
    std::u16string foldedName;
    std::vector<size_t> row;
    for (Json::ArrayIndex i = 0; i < files.size(); ++i) {
        Json::Value skipped(Json::objectValue);
        // An entry that is no string costs only itself; it is noted as skipped and the search goes
        // on.
        if (!files[i].isString()) {
            skipped["file"] = files[i];
            skipped["reason"] = "no path";
            report["skipped"].append(skipped);
            continue;
        }
        TsString path = TsString::fromUtf8(files[i].asString());
        if (!tsBlockReadEncodeFile(path, encodes[i], why)) {
            skipped["file"] = path.toUtf8();
            skipped["reason"] = why.toUtf8();
            report["skipped"].append(skipped);
            continue;
        }
        for (const TsBlockIndexEntry& e : encodes[i].blocks) {
            Candidate c;
            c.file = i;
            c.entry = &e;
            c.shape = tsBlockShapeDistance(target, e.grid);
            foldName(e.name, foldedName);
            c.text = foldedNameDistance(foldedTarget, foldedName, row);
            c.distance = ws * c.shape + wt * c.text;
            candidates.push_back(c);
        }
    }

    std::vector<TsBlockSuggestScored> scored;
    report["files"] = files;  // a candidate names its file by its place in this list
    candidateRows.reserve(candidates.size() * 96);
    for (size_t k = 0; k < candidates.size(); ++k) {
        const Candidate& c = candidates[k];
        // Only the sort keys are copied. The place k leads back from a ranked entry to its
        // candidate, so candidates itself is never reordered.
        scored.push_back({c.file, c.entry->index, k, c.distance});
        if (k) candidateRows += ',';
        candidateRows += "{\"file\":" + std::to_string(c.file) + ",\"name\":";
        // These rows bypass the JSON writer, so the name has to be escaped here.
        appendQuoted(candidateRows, c.entry->name);
        candidateRows += ",\"index\":" + std::to_string(c.entry->index) + ",\"shapeDistance\":";
        appendNumber(candidateRows, c.shape);
        candidateRows += ",\"textDistance\":";
        appendNumber(candidateRows, c.text);
        candidateRows += ",\"distOrScore\":";
        appendNumber(candidateRows, c.distance);
        candidateRows += '}';
    }
    Json::Value result(Json::objectValue);
    Json::Value& blocks = result["blocks"] = Json::Value(Json::arrayValue);
    for (const TsBlockSuggestScored& s : tsBlockSuggestRank(std::move(scored), threshold, topK)) {
        // The ranked entry holds no block data; its order is the index into candidates.
        const Candidate& c = candidates[s.order];
        const TsBlockEncodeFile& f = encodes[c.file];
        Json::Value b(Json::objectValue);
        if (f.dwgPath) b["dwgPath"] = *f.dwgPath;
        b["dwgPathHash"] = f.pathHash;
        b["name"] = c.entry->name;
        b["code"] = c.entry->code;
        b["handle"] = c.entry->handle;
        b["index"] = static_cast<Json::UInt64>(c.entry->index);
        b["distOrScore"] = c.distance;
        b["shapeWeight"] = ws;
        b["textWeight"] = wt;
        blocks.append(b);
    }
    report["results"] = blocks.size();
    out.result = tsKelJsonText(result) + "\n";
    makeReport();
    return true;
}

bool tsBlockSuggestRun(const TsBlockSuggestArguments& args, const TsString& reportFolder, TsString& error) {
    TsBlockSuggestOutput out;
    bool ok = tsBlockSuggestCompute(args, out);
    error = out.error;
    TsString why;
    // The encoding is empty when the target could not be read, and an empty argument means that no
    // encode file is written.
    if (!out.encoding.empty() && !args.encodeFile.isEmpty() && !tsPalWriteFileAtomic(args.encodeFile, out.encoding, &why)) {
        ok = false;
        error = u"the encode file cannot be written: " + why;
    }
    // Written only when all went well so far, including the encode file, so a failed job writes no
    // result.
    if (ok && !tsPalWriteFileAtomic(args.result, out.result, &why)) {
        ok = false;
        error = u"the result cannot be written: " + why;
    }
    // An empty out.error means the report was finished as a success before a write failed. The
    // closing brace is cut off and the "error" member is joined on with a brace of its own.
    if (!ok && out.error.isEmpty()) {
        // The report says why the job fails, also when only a write failed.
        Json::Value tail(Json::objectValue);
        tail["error"] = error.toUtf8();
        std::string text = tsKelJsonText(tail);
        out.report.erase(out.report.find_last_of('}'));
        out.report += "," + text.substr(1) + "\n";
    }
    // The report is written for failed jobs too, and whether this write succeeds does not change
    // the return value.
    if (!reportFolder.isEmpty()) tsPalWriteFileAtomic(tsPalJoin(reportFolder, u"report.json"), out.report);
    return ok;
}
