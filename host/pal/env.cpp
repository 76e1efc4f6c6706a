/*
 * Wraps getenv, setenv and unsetenv, passing text as UTF-8; an empty name fails before the C
 * library is called.
 */
#include "host/pal/env.h"

#include <cstdlib>

bool tsPalGetEnv(const TsString& name, TsString& out) {
    if (name.isEmpty()) return false;
    const char* v = std::getenv(name.toUtf8().c_str());
    if (!v) return false;
    out = TsString(v);
    return true;
}

TsString tsPalGetEnv(const TsString& name) {
    // A missing setting and one set to nothing both come back empty.
    TsString v;
    tsPalGetEnv(name, v);
    return v;
}

bool tsPalSetEnv(const TsString& name, const TsString& value) {
    return !name.isEmpty() && setenv(name.toUtf8().c_str(), value.toUtf8().c_str(), 1) == 0;
}

bool tsPalUnsetEnv(const TsString& name) { return !name.isEmpty() && unsetenv(name.toUtf8().c_str()) == 0; }
