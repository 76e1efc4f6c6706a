/*
 * Reads the settings of a block search from host variables and falls back to a built-in default
 * when a variable cannot be read or has another type. It also derives the two things that locate a
 * drawing in the local cache, the cache folder and the path hash, and finds a block by name.
 * Nothing is kept between calls, so two calls during one search can give different answers if a
 * variable changes.
 */
#include "tsblock/suggest/suggest_utils.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/pal/path.h"
#include "host/pal/sha1.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"

#include <cctype>

namespace {

// The variable's value when the host reads it normally and it has the wanted type.
bool readVariable(const char16_t* name, int type, TsVarValue& value) {
    return tsedGetVar(name, value) == TsRt::Normal && value.type == type;
}

}  // namespace

bool TsBlockSuggestUtils::useLocalBlockIndexCache() {
    TsVarValue v;
    // Any short other than 1 turns the cache off.
    if (readVariable(u"BLOCKINDEXINGLOCAL", TsVarType::Short, v)) return v.integer == 1;
    return true;
}

double TsBlockSuggestUtils::getBlockSuggestThreshold() {
    TsVarValue v;
    if (readVariable(u"BLOCKSUGGESTIONTHRESHOLD", TsVarType::Real, v)) return v.real;
    return TsBlockSuggestDefaults::kThreshold;
}

int TsBlockSuggestUtils::getBlockSuggestResultsCount() {
    TsVarValue v;
    if (readVariable(u"BLOCKSUGGESTIONRESULTSCOUNT", TsVarType::Short, v)) return static_cast<short>(v.integer);
    return TsBlockSuggestDefaults::kResultsCount;
}

TsString TsBlockSuggestUtils::getBlockSuggestMethod() {
    TsVarValue v;
    if (readVariable(u"BLOCKSUGGESTIONMETHOD", TsVarType::String, v)) return v.text;
    return TsBlockSuggestDefaults::kMethod;
}

TsString TsBlockSuggestUtils::getBlockSuggestVersion() {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    TsString extractor = vars ? vars->getString(u"BLOCKEXTRACTORVERSION") : TsString();
    TsString model = vars ? vars->getString(u"BLOCKSUGGESTIONMLVERSION") : TsString();
    // Both parts or neither: "3" and "1" give "3.1", while "3" with no model version gives the
    // default and not a half-filled version.
    if (extractor.isEmpty() || model.isEmpty()) return TsBlockSuggestDefaults::kIndexVersion;
    return TsString::format(u"%s.%s", extractor, model);
}

TsString TsBlockSuggestUtils::getBlockIndexCachePath() {
    TsHostApplicationServices* app = tsdbHostApplicationServices();
    TsString root;
    // A root folder query counts as successful only when it returns 0.
    if (!app || app->getRootFolder(root) != 0 || root.isEmpty()) return TsString();
    TsPalPath path;
    if (!path.parse(root) || !path.append(TsBlockSuggestDefaults::kCacheFolderName)) return TsString();
    return path.fullPath();
}

// Paths differing only in case or slash direction get different hashes. The result names the cache
// folder and is the key for "dwgPathHash", so a change here would lose existing cache entries.
std::string TsBlockSuggestUtils::getPathHash(const std::u16string& path) {
    std::string hash = TsString(path).toUtf8();
    hash = tsPalSha1Hex(hash).toUtf8();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hash;
}

TsDbObjectId TsBlockSuggestUtils::findBlockId(const TsDbDatabase* db, const TsString& name) {
    if (!db) return TsDbObjectId();
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    if (!table) return TsDbObjectId();
    auto it = table->newIterator(true, true);
    if (!it) return TsDbObjectId();
    for (; !it->done(); it->step()) {
        TsDbObjectId id;
        // An entry whose id or record cannot be read is skipped, so it does not end the search.
        if (it->getRecordId(id) != Tsro::eOk) continue;
        TsDbObjectPointer<TsDbBlockTableRecord> record(id, TsDb::kForRead);
        if (!record) continue;
        if (record->getName().equalsNoCase(name)) return id;
    }
    return TsDbObjectId();
}
