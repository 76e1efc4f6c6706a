/*
 * Looks up and withdraws services in the system registry's service dictionary, which is fetched
 * anew on each call; while it is missing, no service counts as registered and none can be
 * withdrawn.
 */
#include "host/rx/service.h"

TS_RX_DEFINE_MEMBERS(TsRxService, TsRxObject)

TsRxDictionary* tsrxServiceDictionary() {
    return TsRxDictionary::cast(tsrxSysRegistry()->at(TsRxSysNames::ServiceDictionary));
}

bool tsrxServiceIsRegistered(const TsString& serviceName) {
    TsRxDictionary* services = tsrxServiceDictionary();
    return services && services->has(serviceName);
}

bool tsrxWithdrawService(const TsString& serviceName, const TsRxService* service) {
    TsRxDictionary* services = tsrxServiceDictionary();
    if (!services || !service || services->at(serviceName) != service) return false;
    services->remove(serviceName);
    return true;
}
