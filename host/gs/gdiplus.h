#pragma once
// Start and stop of the imaging library. Image encoding needs a running token.

#include <cstdint>

struct GdiplusStartupInput {
    unsigned version = 1;
    void* debugEventCallback = nullptr;
    bool suppressBackgroundThread = false;
    bool suppressExternalCodecs = false;
};

// 0 on success; the token identifies this start.
int GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(std::uintptr_t token);
// Tokens started and not shut down.
int tsGdiplusActiveTokens();
