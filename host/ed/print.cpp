/*
 * Sends command-line text to one replaceable sink, or to standard output while none is set. An
 * echoed answer takes the same path with a flag raised, which the sink can query. Captures nest by
 * saving the sink they replace, so they must end in the reverse order of their creation.
 */
#include "host/ed/print.h"

#include <cstdio>

namespace {
std::function<void(const TsString&)>& sink() {
    static auto* s = new std::function<void(const TsString&)>();
    return *s;
}
}  // namespace

void tsutPrint(const TsString& text) {
    if (sink()) {
        sink()(text);
        return;
    }
    std::string bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

namespace {
bool gEcho = false;
}

void tsutPrintEcho(const TsString& text) {
    gEcho = true;
    // Lowers the flag even when the sink throws.
    struct End {
        ~End() { gEcho = false; }
    } end;
    tsutPrint(text);
}

bool tsutPrintingEcho() { return gEcho; }

void tsedSetOutputSink(std::function<void(const TsString&)> s) { sink() = std::move(s); }

TsOutputCapture::TsOutputCapture(bool passThrough) : m_previous(sink()) {
    auto previous = m_previous;
    // The sink holds this, so it must not outlive the capture.
    sink() = [this, passThrough, previous](const TsString& t) {
        m_text += t;
        if (passThrough) {
            if (previous) previous(t);
            else {
                std::string bytes = t.toUtf8();
                std::fwrite(bytes.data(), 1, bytes.size(), stdout);
            }
        }
    };
}

TsOutputCapture::~TsOutputCapture() { sink() = m_previous; }
