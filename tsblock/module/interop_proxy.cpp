/*
 * Resolves sign-in calls by function name each time they are made, through one template that turns
 * a missing function or an exception into a plain failure value. Settings come from the host's
 * variables or the current-user settings store, and each read has a fallback for when its source
 * gives nothing. Functions that build text return a pointer into their own static string, which
 * the next call overwrites, so a caller that needs the text longer must copy it.
 */
#include "tsblock/module/interop_proxy.h"

#include "host/base/resultcodes.h"
#include "host/pal/filesource.h"
#include "host/rx/appservices.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "host/ui/help.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_identity.h"
#include "tsblock/module/palisade_repository.h"

#include <climits>
#include <stdexcept>
#include <string>

namespace {

const TsString kWebServicesModule(u"TsConnectWebServices.cmx");
const TsString kWebServicesService(u"CONNECTWEBSERVICES");
constexpr const char16_t* kTokenScope = u"data:write data:create";
// Counted in UTF-16 units, not bytes; getUserId keeps at most 259 of them.
constexpr int kUserIdBufferLength = 260;

using BoolFn = bool (*)();
using GetTokenFn = bool (*)(TsString& token, const char16_t* scope);
using GetUserIdFn = int (*)(char16_t* buffer, int length);

// A web-services call that throws counts as failed: nothing but the login failure leaves the proxy.
template <class Fn, class Result, class... Args>
Result callWebServices(const char* name, Result failed, Args&&... args) {
    // The cast is unchecked: Fn must match the exported function's real signature, since only the
    // name is looked up.
    auto fn = reinterpret_cast<Fn>(resolveWebServicesFunction(name));
    // Callers cannot tell a missing function from one that answered with the failure value.
    if (!fn) return failed;
    try {
        return fn(std::forward<Args>(args)...);
    } catch (...) {
        return failed;
    }
}

bool callBool(const char* name) { return callWebServices<BoolFn>(name, false); }

bool signedIn() { return callBool("TsConnectWebServicesIsLoggedIn"); }

// The token as UTF-8, empty when the user is not signed in or no token is given.
std::string fetchToken() {
    // Asked first, so the token function is not called for a signed-out user.
    if (!signedIn()) return std::string();
    TsString token;
    if (!callWebServices<GetTokenFn>("TsConnectWebServicesGetO2Tk", false, token, kTokenScope)) return std::string();
    return token.toUtf8();
}

// Empty when the variable cannot be read.
TsString blockSyncFolder() {
    TsRxVariablesDictionary* variables = TsRxVariablesDictionary::get();
    return variables ? variables->getString(u"BLOCKSYNCFOLDER") : TsString();
}

// The default folder is the same folder in another spelling only where the file system folds
// case, as the side-database pool tells files apart.
bool isSetAwayFromDefault(const TsString& folder) {
    // An unreadable variable arrives here as an empty text and so counts as not set.
    if (folder.isEmpty()) return false;
    const TsString defaultFolder = TsContentUtils::getBlockSyncFolderDefault();
    // Without a default there is nothing to compare with, so a folder that is named at all counts
    // as set.
    return defaultFolder.isEmpty() || !tsContentHasSameFileKey(folder, defaultFolder);
}

// As the C library's wide atoi reads a number, without its overflow: 0 for no digits and for a
// number beyond an int.
int leadingInt(const TsString& text) {
    size_t i = 0;
    while (i < text.length() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    // Takes one sign only: in "+-5" the minus then stands where a digit must be, and the result is
    // 0.
    if (i < text.length() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    bool digits = false;
    for (; i < text.length() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        digits = true;
        value = value * 10 + (text[i] - u'0');
        // The bound is one above INT_MAX so that "-2147483648" survives until its sign is applied.
        // Checking after each digit keeps value below 22 billion, well inside a long long.
        if (value > static_cast<long long>(INT_MAX) + 1) return 0;
    }
    if (!digits) return 0;
    if (negative) value = -value;
    // "2147483648" passes the loop but is refused here, while the same digits after a minus give
    // INT_MIN.
    return (value < INT_MIN || value > INT_MAX) ? 0 : static_cast<int>(value);
}

}  // namespace

void* resolveWebServicesFunction(const char* functionName) {
    if (!functionName) return nullptr;
    tsrxLoadModule(kWebServicesModule, false, true);
    tsrxLoadModule(kWebServicesModule, false, false);
    // Registration of the service, not the outcome of the two load calls, decides whether the
    // lookup goes on.
    if (!tsrxServiceIsRegistered(kWebServicesService)) return nullptr;
    TsRxDynamicLinker* linker = TsRxDynamicLinker::cast(tsrxSysRegistry()->at(TsRxSysNames::DynamicLinker));
    return linker ? linker->getSymbolAddressOfService(kWebServicesService, functionName) : nullptr;
}

bool TsBlockInteropProxy::isLoggedIn() { return signedIn(); }
bool TsBlockInteropProxy::getIsLoggedIn() { return isLoggedIn(); }
bool TsBlockInteropProxy::getIsLoginValid() { return callBool("TsConnectWebServicesIsLoginValid"); }
bool TsBlockInteropProxy::login() { return callBool("TsConnectWebServicesLogin"); }

const char* TsBlockInteropProxy::getOAuth2Token() {
    static std::string token;
    token = fetchToken();
    return token.c_str();
}

const char* TsBlockInteropProxy::signIn() {
    // Its own copy: a pointer the page holds from getOAuth2Token stays as it was.
    static std::string token;
    // A signed-in user skips the login call. When the module cannot be reached, both calls answer
    // false, so that case throws too.
    if (!signedIn() && !callBool("TsConnectWebServicesLogin")) throw std::runtime_error("Failed to login.");
    // May still be empty after a successful login, because fetchToken asks for the sign-in state
    // again and the token call can fail.
    token = fetchToken();
    return token.c_str();
}

bool TsBlockInteropProxy::getUserId(TsString& userId) {
    if (!signedIn()) return false;
    // Zeroed, and read only to its first terminator: a user id that fills the buffer has none.
    char16_t buffer[kUserIdBufferLength] = {};
    // Zero and negative answers both mean failure; a positive one is not used as the length, which
    // the scan below finds.
    if (callWebServices<GetUserIdFn>("TsConnectWebServicesGetUserId", 0, buffer, kUserIdBufferLength) <= 0)
        return false;
    size_t length = 0;
    while (length < kUserIdBufferLength - 1 && buffer[length] != u'\0') ++length;
    userId = TsString(buffer, length);
    return true;
}

bool TsBlockInteropProxy::launchHelp(const char* topic) {
    tsedHelp(TsString(), topic ? TsString::fromUtf8(topic) : TsString(), 0);
    return true;
}

const char* TsBlockInteropProxy::getColorThme() {
    TsRxVariablesDictionary* variables = TsRxVariablesDictionary::get();
    // Any non-zero COLORTHEME gives "Light"; an absent dictionary gives the same answer as the
    // value 0.
    return variables && variables->getInt16(u"COLORTHEME", 0) != 0 ? "Light" : "DarkBlue";
}

const char* TsBlockInteropProxy::getLanguage() {
    static TsString language(u"en-US");
    static std::string utf8;
    TsVarValue value;
    // A failed read or a value that is no string keeps the language of the last good read.
    if (tsedGetVar(u"*UILOCALE", value) == TsRt::Normal && value.isString()) language = value.text;
    utf8 = language.toUtf8();
    return utf8.c_str();
}

const char* TsBlockInteropProxy::getTabName() { return "Recent"; }

bool TsBlockInteropProxy::isBlockSyncFolderSet() {
    return isSetAwayFromDefault(blockSyncFolder());
}

void TsBlockInteropProxy::setBlockSyncFolder(const TsString& folder) {
    tsedSetVar(u"BLOCKSYNCFOLDER", TsVarValue::ofString(folder));
}

bool TsBlockInteropProxy::isBlockSyncFolderSetToCloudStorage() {
    const TsString folder = blockSyncFolder();
    // The default folder is ruled out first, so it is not reported as cloud storage even where its
    // path is not local. Provider names play no part here, unlike in isCloudPath.
    return isSetAwayFromDefault(folder) && !TsContentUtils::isLocalPath(folder);
}

int TsBlockInteropProxy::getTooltipsDelay() {
    const TsString key = TsHostApplicationServices::current()->userProductRegistryKey() + u"\\FixedProfile\\General";
    TsString text;
    if (!TsPalisadeRepository::instance_currentUser()->readString(key, u"ToolTipInitialDelay", text)) return 0;
    // The setting is stored as text: "500" gives 500, "500ms" also gives 500, and "-5" becomes 0
    // on the next line.
    const int delay = leadingInt(text);
    return delay < 0 ? 0 : delay;
}

bool TsBlockInteropProxy::getTooltips() {
    TsRxVariablesDictionary* variables = TsRxVariablesDictionary::get();
    return variables && variables->getBool(u"TOOLTIPS", false);
}

bool TsBlockInteropProxy::isCloudPath(const TsString& path) {
    static const char16_t* const kCloudProviders[] = {u"Dropbox", u"OneDrive", u"Box", u"Google Drive"};
    TsPalFileSourceInfo info;
    // A path the platform can say nothing about counts as not in the cloud. The match below is on
    // the reported storage technology, not on folder names in the path.
    if (!tsPalGetFileSourceInfoFromFullPath(path, info)) return false;
    for (const char16_t* provider : kCloudProviders)
        if (info.storageTechnology == provider) return true;
    return false;
}
