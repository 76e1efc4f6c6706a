/*
 * Runs a similar-block search from a command, from the user's pick to the started search. The
 * picked reference is drawn to an SVG, a request file naming that SVG and its block is written
 * beside it, and a task holding the paths goes to the service. The task also stays in the shared
 * pending list, which the cancel command walks. When the search completes, the task hands its
 * result path to the report code.
 */
#include "tsblock/suggest/replace_test.h"

#include "host/base/clock.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/ed/print.h"
#include "host/ed/resbuf.h"
#include "host/ed/selset.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tsblock/drawgraph/block_export.h"
#include "tsblock/drawgraph/graph_exporter.h"
#include "tsblock/jobs/temp_folder.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/suggest/block_service_access.h"
#include "tsblock/suggest/replace_test_report.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

constexpr int kErrnoNothingFound = 7;

int hostErrno() {
    TsVarValue v;
    // An unreadable or non-integer variable gives 0, which differs from kErrnoNothingFound and so
    // ends the pick loop.
    return tsedGetVar(u"ERRNO", v) == TsRt::Normal && v.isInteger() ? static_cast<int>(v.integer) : 0;
}

// One block reference picked by the user (locked layers left out); the null id when the user gave
// none. Only a pick that found nothing asks again.
TsDbObjectId pickBlockReference() {
    const TsString prompts[2] = {u"Select block reference to replace:", u"Select block reference to replace:"};
    // The filter admits only INSERT entities, which are block references.
    TsResbuf* filter = tsutBuildList({TsRbItem(-4, u"<and"), TsRbItem(0, u"INSERT"), TsRbItem(-4, u"and>")});
    TsDsName set;
    int rc;
    for (;;) {
        rc = tsedSSGet(u"_:L:$:S", prompts, filter, set);
        // Asks again only for TsRt::Error with ERRNO at kErrnoNothingFound; a cancel or another
        // error leaves the loop.
        if (rc == TsRt::Normal || rc != TsRt::Error || hostErrno() != kErrnoNothingFound) break;
    }
    // Released before the result is tested, so each way out of the function has freed the filter.
    tsutRelRb(filter);
    if (rc != TsRt::Normal) return TsDbObjectId();
    TsDbObjectId id;
    TsDsName first;
    // If either call fails, id stays null and the caller treats it as no selection; the set is
    // freed in both cases.
    if (tsedSSName(set, 0, first) == TsRt::Normal) tsdbGetObjectId(id, first);
    tsedSSFree(set);
    return id;
}

// Writes the reference's appearance as SVG; false when it has no graphics or the file fails.
bool writeReferenceSvg(TsDbObjectId reference, const TsString& svgPath, TsString& blockName) {
    TsDbObjectPointer<TsDbBlockReference> ref(reference, TsDb::kForRead);
    if (!ref) return false;
    TsBlockExportRecord record;
    makeBlockExportRecord(record, tsdbWorkingDatabase(), ref.get());
    bool saved = false;
    // Without a graph no exporter runs and saved stays false, but the record is still destroyed
    // and the block name still read.
    if (record.graph) {
        TSDG::TsDrawGraphSVGExporter exporter;
        exporter.setReactor(&TsBlockExportReactor::instance());
        exporter.setImageSize(220, 220);
        saved = exporter.save(*record.graph, svgPath, 0u, 0xFF000000u);
    }
    // Must follow the save, which reads the graph held by the record.
    destroyBlockExportRecord(record);
    TsDbObjectPointer<TsDbBlockTableRecord> block(ref->blockTableRecord(), TsDb::kForRead);
    blockName = block ? block->getName() : TsString();
    return saved;
}

}  // namespace

// ---- the task ----

TsBlockSearchTaskTest::TsBlockSearchTaskTest(const TsString& requestPath, const TsString& resultPath,
                                             const TsString& workFolder, const TsString& targetBlockName)
    : m_requestPath(requestPath), m_resultPath(resultPath), m_workFolder(workFolder), m_targetBlockName(targetBlockName) {}

TsBlockSearchTaskTest::~TsBlockSearchTaskTest() = default;

// Neither argument is read: the report looks for the result file itself, so a search that left
// none ends in a message.
void TsBlockSearchTaskTest::onCompleted(bool, const TsString&) { reportSuggestResult(m_targetBlockName, m_resultPath); }

bool TsBlockReplaceResultParser::createRequestJsonFile(const TsString& path,
                                                       const std::vector<std::pair<TsString, TsString>>& pairs) {
    // Two parallel arrays: entry i of "text" names the block drawn in entry i of "shape". Both
    // start as arrays, so an empty pair list writes [] for each and not null.
    Json::Value shape(Json::arrayValue), text(Json::arrayValue);
    for (const auto& [svg, name] : pairs) {
        shape.append(svg.toUtf8());
        text.append(name.toUtf8());
    }
    Json::Value request(Json::objectValue);
    request["shape"] = shape;
    request["text"] = text;
    return writeJsonFile(path, request);
}

TsString makeReplaceTestRunFolder() {
    // The base folder is one of the module's temporary folders, deleted at module exit.
    TsTempFolder base(u"BlockReplaceTest");
    if (!base.ensureTempFolder()) return TsString();
    TsString folder = base.makeTempFolderPath();
    // Takes the first free number: with folders 0 and 1 present, mkdir fails twice with EEXIST and
    // the run gets 2.
    for (unsigned n = 0; n < 100000; ++n) {
        TsString run = tsPalJoin(folder, TsString::format(u"%u", n));
        // Made exclusively: two runs never share one.
        if (mkdir(tsPalNativePath(run).c_str(), 0700) == 0) return run;
        // Any other error, such as a missing parent folder, would not be cured by the next number,
        // so the search for one stops.
        if (errno != EEXIST) return TsString();
    }
    return TsString();
}

// ---- the commands ----

void blockReplaceTestCommand() {
    BlockCMXService* service = getBlockCMXService();
    // A null service does not end the command: the SVG and the request are still written, and only
    // the search is left out.
    if (service) service->ensureLocalServerStarted(60);

    TsDbObjectId reference = pickBlockReference();
    if (reference.isNull()) {
        tsutPrintf(u"\nblock reference is not selected.");
        return;
    }
    TsString folder = makeReplaceTestRunFolder();
    if (folder.isEmpty()) return;
    TsString svgPath = tsPalJoin(folder, u"target.svg");
    // Taken after the pick, so the printed time covers the export and not the user's wait.
    std::uint64_t started = tsClockTickCount();
    TsString blockName;
    if (!writeReferenceSvg(reference, svgPath, blockName)) return;
    tsutPrintf(u"\nsvg creation time: %d (ms)", static_cast<int>(tsClockTickCount() - started));

    TsString requestPath = tsPalJoin(folder, u"request.json");
    if (!TsBlockReplaceResultParser::createRequestJsonFile(requestPath, {{svgPath, blockName}})) return;
    tsutPrintf(u"\nSuggest json file: %s", requestPath);
    TsString resultPath = tsPalJoin(folder, u"suggest.json");
    tsutPrintf(u"\nSuggest result json file: %s", resultPath);
    tsutPrintf(u"\nSuggest query activity sent time: %s", logTimestamp());

    auto task = std::make_shared<TsBlockSearchTaskTest>(requestPath, resultPath, folder, blockName);
    // reportSuggestResult makes its HTML and text reports only with this flag set. It stays set
    // after the command ends.
    gDebugLogging = true;
    // The service gets a raw pointer, so this list keeps the task alive once the command returns.
    // Adding it before the start means it is already owned if the search completes within the
    // call.
    pendingReplaceTestSearches().push_back(task);
    if (service) service->searchSimilarBlockInLibrary(task.get());
}

void cancelBlockReplaceTestCommand() {
    for (const std::shared_ptr<IBlockSearchTask>& task : pendingReplaceTestSearches()) {
        // Fetched inside the loop, so an empty list does not cause the module to be loaded.
        if (BlockCMXService* service = getBlockCMXService()) service->abortSimilarBlockSearchInLibrary(task.get());
    }
}
