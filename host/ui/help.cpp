/*
 * Answers a help request by recording it and printing its topic, with "(contents)" in place of an
 * empty one.
 */
#include "host/ui/help.h"

#include "host/base/resultcodes.h"
#include "host/ed/print.h"

namespace {
std::vector<TsHostHelpRecord>& records() {
    static auto* r = new std::vector<TsHostHelpRecord>();
    return *r;
}
}  // namespace

int tsedHelp(const TsString& helpFile, const TsString& topic, int command) {
    records().push_back({helpFile, topic, command});
    tsutPrintf(u"\nHelp: %s", topic.isEmpty() ? TsString(u"(contents)") : topic);
    return TsRt::Normal;
}

// This is the live list: later requests extend it and clearing empties it.
const std::vector<TsHostHelpRecord>& tsHostHelpRecords() { return records(); }

void tsHostClearHelpRecords() { records().clear(); }
