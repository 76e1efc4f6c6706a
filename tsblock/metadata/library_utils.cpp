#include "tsblock/metadata/library_utils.h"

#include "tsblock/module/constants.h"

bool TsBlockLibraryUtils::convertProviderDetailToProvider(const TsString& storageTechnology,
                                                          const TsString& subscriptionType, TsString& providerId) {
    for (const auto& [id, detail] : cloudProviderTable()) {
        if (detail.second.equalsNoCase(subscriptionType) && detail.first.equalsNoCase(storageTechnology)) {
            providerId = id;
            return true;
        }
    }
    return false;
}
