// TsConnectWebServices.cmx, the stand-in sign-in module (see connectwebservices.h).

#include "host/modules/connectwebservices.h"

#include "host/rx/dynlinker.h"
#include "host/rx/service.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Answers five sign-in functions from one static account. Those functions reach it through call(),
// which can throw before they read or change its state, while the entry point and the test
// accessor take it directly and so work even when failing is set. The load message replaces the
// account, so a test has to set its state after loading.
const TsString kServiceName(u"CONNECTWEBSERVICES");

TsRxModuleService* gService = nullptr;

TsConnectWebServicesAccount& account() {
    static TsConnectWebServicesAccount a;
    return a;
}

// Every call is counted first, then fails when the connection is broken.
TsConnectWebServicesAccount& call(int TsConnectWebServicesAccount::*counter) {
    TsConnectWebServicesAccount& a = account();
    ++(a.*counter);
    if (a.failing) throw std::runtime_error("The web services cannot be reached.");
    return a;
}

}  // namespace

extern "C" {

int tsrxEntryPoint(int message, void* packet) {
    if (message == kTsRxInitAppMsg) {
        tsrxDynamicLinker()->unlockModule(packet);
        // The assignment below resets the counters too, so the load count is carried across it:
        // after a second load loads is 2 and loginCalls is 0 again.
        const int loads = account().loads;
        account() = TsConnectWebServicesAccount();
        account().loads = loads + 1;
        if (!gService) gService = new TsRxModuleService(u"TsConnectWebServices.cmx");
        tsrxDynamicLinker()->registerService(kServiceName, gService);
    } else if (message == kTsRxUnloadAppMsg) {
        // The linker was given this object's address, so it is withdrawn before it is deleted.
        tsrxWithdrawService(kServiceName, gService);
        delete gService;
        gService = nullptr;
    }
    return 0;
}

bool TsConnectWebServicesIsLoggedIn() { return call(&TsConnectWebServicesAccount::isLoggedInCalls).signedIn; }

bool TsConnectWebServicesIsLoginValid() {
    TsConnectWebServicesAccount& a = call(&TsConnectWebServicesAccount::isLoginValidCalls);
    return a.signedIn && a.loginValid;
}

bool TsConnectWebServicesLogin() {
    TsConnectWebServicesAccount& a = call(&TsConnectWebServicesAccount::loginCalls);
    // A refused login changes nothing: an earlier sign-in stays as it was.
    if (!a.loginSucceeds) return false;
    a.signedIn = true;
    a.loginValid = true;
    return true;
}

bool TsConnectWebServicesGetO2Tk(TsString& token, const char16_t* scope) {
    TsConnectWebServicesAccount& a = call(&TsConnectWebServicesAccount::tokenCalls);
    // Kept before the sign-in test, so a refused request leaves its scope as well.
    a.lastScope = TsString(scope);
    if (!a.signedIn || a.token.isEmpty()) return false;
    token = a.token;
    return true;
}

int TsConnectWebServicesGetUserId(char16_t* buffer, int length) {
    TsConnectWebServicesAccount& a = call(&TsConnectWebServicesAccount::userIdCalls);
    if (!a.signedIn || a.userId.isEmpty() || !buffer || length <= 0) return 0;
    // An id of 5 characters and a length of 3 copy 3, add no terminator and return 5; a length of
    // 5 is filled without a terminator too.
    const size_t n = a.userId.length();
    const size_t copied = std::min(n, static_cast<size_t>(length));
    std::copy_n(a.userId.c_str(), copied, buffer);
    if (copied < static_cast<size_t>(length)) buffer[copied] = u'\0';
    return static_cast<int>(n);
}

TsConnectWebServicesAccount* TsConnectWebServicesTestAccount() { return &account(); }

}  // extern "C"
