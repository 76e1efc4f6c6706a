/*
 * Reads and writes named settings under the current profile and collects the numbers of non-fatal
 * errors for the running process. Reading falls back to the process environment, but writing goes
 * to the store alone, so a stored value hides an environment variable of the same name.
 */
#include "host/ed/envsettings.h"

#include "host/base/resultcodes.h"
#include "host/pal/env.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"

namespace {
bool generalKey(TsString& key) {
    if (!TsHostApplicationServices::current()->currentProfileKey(key)) return false;
    key += u"\\General";
    return true;
}
}  // namespace

int tsedGetEnv(const TsString& name, TsString& value) {
    if (name.isEmpty()) return TsRt::Error;
    TsString key;
    if (generalKey(key) && tsRegQueryString(TS_HKEY_CURRENT_USER, key, name, value) == TsReg::Success) return TsRt::Normal;
    return tsPalGetEnv(name, value) ? TsRt::Normal : TsRt::Error;
}

int tsedSetEnv(const TsString& name, const TsString& value) {
    TsString key;
    if (name.isEmpty() || !generalKey(key)) return TsRt::Error;
    return tsRegWriteString(TS_HKEY_CURRENT_USER, key, name, value) == TsReg::Success ? TsRt::Normal : TsRt::Error;
}

namespace {
std::vector<int>& errors() {
    // Never freed, so the list stays usable while other statics are destroyed at exit.
    static auto* list = new std::vector<int>();
    return *list;
}
}  // namespace

void tsedLogNonFatalCoreErrorHelper(int messageId) { errors().push_back(messageId); }

const std::vector<int>& tsedNonFatalCoreErrors() { return errors(); }
