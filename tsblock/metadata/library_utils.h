#pragma once
// Helpers of block-library records.

#include "host/base/tsstring.h"
#include "tsblock/content/content_tree.h"

class TsBlockLibraryUtils {
public:
    // The provider identifier of a storage technology and subscription type (both compared
    // ignoring case); false, with the output untouched, when no provider has that pair.
    static bool convertProviderDetailToProvider(const TsString& storageTechnology, const TsString& subscriptionType,
                                                TsString& providerId);
    // The full paths of the stored libraries, in the stored order.
    static TsArray<TsString> getLibraryList();
    // "LastAccessedLibrary" of the profile's palette settings.
    static bool setLastAccessedLibrary(const TsString& path);
    static TsString getLastAccessedLibrary();
    // The file name's extension (from its last dot; a name that only begins with a dot has none) is
    // ".dwg" or ".dwt", letter case ignored.
    static bool isSupportedDrawingFile(const TsString& path);
};
