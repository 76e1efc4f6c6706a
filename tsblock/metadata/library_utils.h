#pragma once
// Helpers of block-library records.

#include "host/base/tsstring.h"

class TsBlockLibraryUtils {
public:
    // The provider identifier of a storage technology and subscription type (both compared
    // ignoring case); false, with the output untouched, when no provider has that pair.
    static bool convertProviderDetailToProvider(const TsString& storageTechnology, const TsString& subscriptionType,
                                                TsString& providerId);
};
