#pragma once
// What the palette's web page learns from the module through its host bridge: the user's sign-in
// to the maker's web services (from the host module "TsConnectWebServices.cmx", looked up at
// every call), the theme, language, tab, block sync folder and tooltip settings, and whether a
// path is in a cloud-synchronised folder. Texts for the page are UTF-8; a returned pointer stays
// valid until the next call of the same function.

#include "host/base/tsstring.h"

class TsBlockInteropProxy {
public:
    static bool isLoggedIn();
    static bool getIsLoggedIn();  // the same as isLoggedIn, under the name the page uses
    static bool getIsLoginValid();
    static bool login();
    // Signs in when needed and gives a token (empty when none could be had); throws
    // std::runtime_error "Failed to login." when the login fails.
    static const char* signIn();
    // A token for the module's scope, empty when the user is not signed in or none is given.
    static const char* getOAuth2Token();
    // False, with the output left alone, when there is no signed-in user id.
    static bool getUserId(TsString& userId);
    // Opens the host's help at the topic (UTF-8; null opens it without one); true.
    static bool launchHelp(const char* topic);
    static const char* getColorThme();  // "Light" or "DarkBlue"
    static const char* getLanguage();   // the last user-interface language read, "en-US" at first
    static const char* getTabName();    // "Recent"
    static bool isBlockSyncFolderSet();
    static void setBlockSyncFolder(const TsString& folder);
    static bool isBlockSyncFolderSetToCloudStorage();
    // "ToolTipInitialDelay" of the host's fixed profile in milliseconds; 0 when unset or no
    // number an int can hold, and for a negative one.
    static int getTooltipsDelay();
    static bool getTooltips();
    static bool isCloudPath(const TsString& path);
};

// The address of a function of the web-services module, which is loaded when needed; null when
// the module, its service "CONNECTWEBSERVICES" or the function is missing, and for a null name.
void* resolveWebServicesFunction(const char* functionName);

