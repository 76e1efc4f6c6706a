/*
 * Keeps one heap record for each open window and uses the record's address as the window handle,
 * so finding and destroying a window are address comparisons.
 */
#include "host/ui/htmlwindow.h"

#include "host/ed/print.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<TsUiWindowRecord>>& windows() {
    static std::vector<std::unique_ptr<TsUiWindowRecord>> list;
    return list;
}

}  // namespace

void* tsedShowHTMLModelessWindow(void* parent, const char16_t* path, int flags) {
    auto record = std::make_unique<TsUiWindowRecord>();
    record->parent = parent;
    record->path = TsString(path ? path : u"");
    record->flags = flags;
    tsutPrintf(u"\nHTML window: %s", record->path);
    // Taken before the move empties record; the address stays valid when the list grows.
    void* handle = record.get();
    windows().push_back(std::move(record));
    return handle;
}

void tsuiDestroyWindow(void* window) {
    // The handle is only compared, never dereferenced, so null or an ended window matches nothing.
    std::erase_if(windows(), [&](const auto& w) { return w.get() == window; });
}

int tsuiOpenWindowCount() { return static_cast<int>(windows().size()); }

const TsUiWindowRecord* tsuiFindWindow(const void* window) {
    for (const auto& w : windows())
        if (w.get() == window) return w.get();
    return nullptr;
}
