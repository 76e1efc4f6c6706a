/*
 * Prepares a metadata extraction job for one drawing: a results folder beside it, an id hashed
 * from its path and the arguments the engine is given. The constructor settles folder and id once,
 * and the callbacks only print what they receive. The command at the end trims a typed path,
 * builds an item from it and submits that to the context shared through kelNativeClientContext().
 */
#include "tsblock/jobs/metadata_work_item.h"

#include "host/base/resultcodes.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/devicecaps.h"
#include "host/pal/fs.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/jobs/on_idle_polling.h"

#include <memory>

namespace {

constexpr std::size_t kAnswerBufferLength = 1024;

// The drawing's ".blocksMetadata" folder with '/' throughout, made in the drawing's folder when that
// exists; empty when there is no such folder to be had.
TsString metadataResultsFolder(const TsString& drawingPath) {
    TsString parent = tsPalParentFolder(drawingPath);
    if (parent.isEmpty() || !tsPalIsFolder(parent)) return TsString();
    TsString folder = tsPalJoin(parent, u".blocksMetadata");
    // The outcome of the creation is judged by testing the folder again, which also covers a plain
    // file that already bears the name.
    if (!tsPalIsFolder(folder)) tsPalCreateFolders(folder);
    if (!tsPalIsFolder(folder)) return TsString();
    folder.replace(u'\\', u'/');
    return folder;
}

}  // namespace

// Each unit gives two bytes by shifting, so the result does not depend on the machine's byte
// order: "A" (0x0041) feeds 0x41, then 0x00. The product wraps at 64 bits, as the hash requires,
// and an empty text returns the starting value.
std::uint64_t fnv1aOfUtf16(const TsString& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char16_t unit : text.str()) {
        for (unsigned byte : {static_cast<unsigned>(unit) & 0xFFu, static_cast<unsigned>(unit) >> 8}) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

TsBlockFileMetadataWorkItem::TsBlockFileMetadataWorkItem(const TsString& drawingPath) : m_drawingPath(drawingPath) {
    m_resultsFolder = metadataResultsFolder(drawingPath);
    if (m_resultsFolder.isEmpty()) return;
    // The same path text gives the same id each time. The text is hashed as given, so a different
    // letter case or slash gives another id.
    setWorkItemId(TsString::format(u"%llu", static_cast<unsigned long long>(fnv1aOfUtf16(drawingPath))));
}

TsBlockFileMetadataWorkItem::~TsBlockFileMetadataWorkItem() = default;

// The texts are passed as arguments and not as the format, so a percent sign in the JSON is
// printed as it stands.
void TsBlockFileMetadataWorkItem::onPending(const TsString& json) { tsutPrintf(u"\n onPending: %s", json); }
void TsBlockFileMetadataWorkItem::onProgress(const TsString& json) { tsutPrintf(u"\n onProgress: %s", json); }
void TsBlockFileMetadataWorkItem::onSuccess(const TsString& json) { tsutPrintf(u"\n onSuccess: %s", json); }
void TsBlockFileMetadataWorkItem::onFailure(const TsString& json) { tsutPrintf(u"\n onFailure: %s", json); }
void TsBlockFileMetadataWorkItem::onComplete() { tsutPrint(u"\n onComplete"); }
void TsBlockFileMetadataWorkItem::onOutputFileReady(const TsString& path) {
    tsutPrintf(u"\n onOutputFileReady: %s", path);
}
void TsBlockFileMetadataWorkItem::onOutputJsonReady(const TsString& envelope) {
    tsutPrintf(u"\n onOutputJsonReady: %s", envelope);
}

TsString TsBlockFileMetadataWorkItem::workItemActivityId() const { return u"Tessaro.ExtractBlockFileMetadata+prod"; }

std::vector<TsKelWorkItemArgument> TsBlockFileMetadataWorkItem::workItemArguments() const {
    // At 96 DPI the text starts {"DPI":96,"Width":64; only the DPI varies between calls.
    TsString parameters = TsString::format(
        u"{\"DPI\":%d,\"Width\":64,\"Height\":64,\"Theme\":0,\"ForFileSnapshot\":0}",
        Morvane::Tessaro::PAL::DeviceCaps::getLogicalPixelsX());
    return {
        {u"MetadataParam", u"value", u"read", parameters},
        {u"HostDwg", u"url", TsString(), m_drawingPath},
        {u"Results", u"url", u"put", m_resultsFolder},
    };
}

void sendWorkItemCommand() {
    TsString answer;
    if (tsedGetString(1, u"\nInput a DWG file to extract metadata:", answer) != TsRt::Normal) return;
    // The answer is measured before blanks and quotes are trimmed, so 1023 units is the longest
    // that passes, quotes included.
    if (answer.length() >= kAnswerBufferLength) return;  // it would not fit the answer's buffer
    TsString path = TsContentUtils::trimBlanksAndQuotes(answer);
    if (path.isEmpty()) return;
    // From here on the engine's copy alone keeps the item alive.
    kelNativeClientContext()->submitWorkItem(std::make_shared<TsBlockFileMetadataWorkItem>(path));
}
