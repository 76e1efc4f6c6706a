#pragma once
// TsConnectWebServices.cmx: the host's module for the sign-in to the maker's web services. It
// offers the service "CONNECTWEBSERVICES" and the functions below, found by name through the
// dynamic linker.
//
// Stand-in: there is no network and no sign-in page. The account lives in memory, signed out
// whenever the module is loaded; a test gives it its state through
// TsConnectWebServicesTestAccount, which also counts the calls and keeps the last scope asked for.

#include "host/base/tsstring.h"

struct TsConnectWebServicesAccount {
    bool signedIn = false;
    bool loginValid = false;     // the sign-in has not expired
    bool loginSucceeds = false;  // what the next login answers (a successful one signs in)
    TsString token;              // empty: no token is given
    TsString userId;             // empty: no user id is given
    bool failing = false;        // every call throws, as a broken connection does

    // What the module was asked.
    int loads = 0;
    int isLoggedInCalls = 0;
    int isLoginValidCalls = 0;
    int loginCalls = 0;
    int tokenCalls = 0;
    int userIdCalls = 0;
    TsString lastScope;
};

extern "C" {
using TsConnectWebServicesTestAccountFn = TsConnectWebServicesAccount* (*)();

bool TsConnectWebServicesIsLoggedIn();
bool TsConnectWebServicesIsLoginValid();
bool TsConnectWebServicesLogin();
// A token for the scope while signed in; false (token left alone) otherwise.
bool TsConnectWebServicesGetO2Tk(TsString& token, const char16_t* scope);
// Copies the user id into the buffer, terminated when it is shorter than the buffer (a longer one
// fills it without a terminator); returns the id's full length, 0 when there is none.
int TsConnectWebServicesGetUserId(char16_t* buffer, int length);
TsConnectWebServicesAccount* TsConnectWebServicesTestAccount();
}
