#pragma once
// The settings of block suggestion, read afresh on every call: whether the local block index
// cache is used and where it lies, the index version, the three search parameters, the name of a
// drawing's folder in the cache, and a block definition looked up by name.

#include "host/base/tsstring.h"
#include "host/db/objectid.h"

#include <string>

class TsDbDatabase;

class TsBlockSuggestUtils {
public:
    // BLOCKINDEXINGLOCAL as a short 1; anything the host cannot answer as a short selects the cache.
    static bool useLocalBlockIndexCache();
    static double getBlockSuggestThreshold();     // BLOCKSUGGESTIONTHRESHOLD as a real, else 0.3
    static int getBlockSuggestResultsCount();     // BLOCKSUGGESTIONRESULTSCOUNT as a short, else 5
    static TsString getBlockSuggestMethod();      // BLOCKSUGGESTIONMETHOD as a text, else "adaptive"
    // "<extractor>.<model>" of the host's two version strings; "2.2" unless both are set.
    static TsString getBlockSuggestVersion();
    // "<host root folder>/BlockIndexCache"; empty when the host cannot say where its root is.
    static TsString getBlockIndexCachePath();
    // The upper-case SHA-1 text of the path's UTF-8 bytes, exactly as given (no normalising).
    static std::string getPathHash(const std::u16string& path);
    // The first live block record whose name matches ignoring case; the null id otherwise.
    static TsDbObjectId findBlockId(const TsDbDatabase* db, const TsString& name);
};

namespace TsBlockSuggestDefaults {
inline constexpr const char16_t* kCacheFolderName = u"BlockIndexCache";
inline constexpr const char16_t* kIndexVersion = u"2.2";
inline constexpr const char16_t* kMethod = u"adaptive";
inline constexpr double kThreshold = 0.3;
inline constexpr int kResultsCount = 5;
}  // namespace TsBlockSuggestDefaults
