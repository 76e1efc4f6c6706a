#include "host/gs/gdiplus.h"

#include <set>

namespace {
std::set<std::uintptr_t>& tokens() {
    static auto* t = new std::set<std::uintptr_t>();
    return *t;
}
std::uintptr_t nextToken = 1;
}  // namespace

int GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output) {
    if (!token || !input || input->version != 1) return 2;  // invalid parameter
    if (input->suppressBackgroundThread && !output) return 2;
    *token = nextToken++;
    tokens().insert(*token);
    return 0;
}

void GdiplusShutdown(std::uintptr_t token) { tokens().erase(token); }

int tsGdiplusActiveTokens() { return static_cast<int>(tokens().size()); }
