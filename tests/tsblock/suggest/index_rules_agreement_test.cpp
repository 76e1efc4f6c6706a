// The host's search stand-in writes its index where the module looks for it: the same version, path
// hash, cache root and index folders, for each setting, from the same host settings.

#include "host/kel/blocksearch/index.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "tsblock/suggest/search_files.h"
#include "tsblock/suggest/suggest_utils.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// An empty optional leaves the variable absent, which lets the test tell an unset setting from a
// set one. Removing first means no earlier value or type survives into the next round.
void setVar(const TsString& name, const std::optional<TsVarValue>& v) {
    TsRxVariablesDictionary* d = TsRxVariablesDictionary::get();
    d->removeVariable(name);
    if (v) d->addVariable(name, *v);
}

}  // namespace

// Each of the 3 version settings is combined with 5 cache settings and 7 drawings, giving 105
// folder comparisons. A rule changed on one side alone shows up here, before a search silently
// finds no index.
TEST(IndexRulesAgreement, HostAndModuleNameTheSameFolders) {
    // Spellings that a path hash may treat differently: letter case, backslashes, no folder, a
    // doubled slash, non-ASCII letters and an empty path.
    const TsString drawings[] = {u"/lib/doors.dwg", u"/LIB/Doors.DWG", u"C:\\lib\\doors.dwg", u"doors.dwg",
                                 u"/doors.dwg",     u"/lib//a b/T\u00fcr\u20ac.dwg", u""};
    struct Versions {
        std::optional<TsVarValue> extractor, model;
    };
    const Versions versions[] = {
        {TsVarValue::ofString(u"3"), TsVarValue::ofString(u"1")},
        {TsVarValue::ofString(u"3"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The real 1 and the absent variable check that both sides agree on type handling and on the
    // default, not just on the plain values.
    const std::optional<TsVarValue> locals[] = {TsVarValue::ofShort(0), TsVarValue::ofShort(1), TsVarValue::ofShort(2),
                                                TsVarValue::ofReal(1), std::nullopt};
    for (const Versions& v : versions) {
        setVar(u"BLOCKEXTRACTORVERSION", v.extractor);
        setVar(u"BLOCKSUGGESTIONMLVERSION", v.model);
        // Fatal, because the version is part of the folder names compared below and a difference
        // here would make those fail as well.
        ASSERT_EQ(tsBlockIndexVersion(), TsBlockSuggestUtils::getBlockSuggestVersion());
        for (int failing : {0, 5}) {
            tsdbHostApplicationServices()->setRootFolderFailure(failing);
            ASSERT_EQ(tsBlockIndexCacheRoot(), TsBlockSuggestUtils::getBlockIndexCachePath()) << "root query " << failing;
        }
        for (const auto& local : locals) {
            setVar(u"BLOCKINDEXINGLOCAL", local);
            ASSERT_EQ(tsBlockIndexUsesLocalCache(), TsBlockSuggestUtils::useLocalBlockIndexCache());
            const TsString version = TsBlockSuggestUtils::getBlockSuggestVersion();
            for (const TsString& d : drawings) {
                const std::string hash = TsBlockSuggestUtils::getPathHash(d.str());
                EXPECT_EQ(tsBlockIndexPathHash(d), hash) << d.toUtf8();
                // The module has no single call for this, so its folder is put together from the
                // same choice and parts its own lookup uses, while the host answers in one call.
                const TsString module = TsBlockSuggestUtils::useLocalBlockIndexCache()
                                            ? cachedIndexFolder(TsBlockSuggestUtils::getBlockIndexCachePath(), version, hash)
                                            : drawingIndexFolder(d, version);
                EXPECT_EQ(tsBlockIndexFolder(d).toUtf8(), module.toUtf8()) << d.toUtf8();
            }
        }
    }
}
