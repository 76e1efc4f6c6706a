/*
 * Holds texts sent to documents until the command line asks for input. While a command runs,
 * takeCancel peels leading cancels off the first fitting text one at a time; with none running,
 * takeLines removes a whole text and returns it as lines. Both pick their text through front,
 * which first discards those of closed documents.
 */
#include "host/ed/cmdqueue.h"

#include "host/ap/docman.h"
#include "host/ed/editor.h"
#include "host/rx/lisp.h"

#include <algorithm>

namespace {
constexpr char16_t kCancel = u'\u0003';
}  // namespace

TsEdCommandQueue& TsEdCommandQueue::instance() {
    static auto* queue = new TsEdCommandQueue();
    return *queue;
}

void TsEdCommandQueue::send(TsApDocument* doc, const TsString& text, bool activate, bool) {
    // A null document is resolved here, when the text is queued, so a later switch of documents
    // does not redirect it.
    if (!doc) doc = tsCurDoc();
    if (!doc || text.isEmpty()) return;
    m_entries.push_back(Entry{doc, text, activate});
}

std::deque<TsEdCommandQueue::Entry>::iterator TsEdCommandQueue::front(bool commandRunning) {
    std::vector<TsApDocument*> open = tsDocManagerPtr()->documents();
    // Entries hold plain document pointers, so those no longer open must go before any pointer is
    // used.
    std::erase_if(m_entries, [&](const Entry& e) { return std::find(open.begin(), open.end(), e.doc) == open.end(); });
    // A command in progress belongs to the current document: another document's text waits for it.
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& e) { return e.doc == tsCurDoc() || (!commandRunning && e.activate); });
}

std::optional<TsString> TsEdCommandQueue::takeCancel() {
    auto e = front(true);
    if (e == m_entries.end() || e->text.isEmpty() || e->text[0] != kCancel) return std::nullopt;
    e->text = e->text.mid(1);
    return TsString(u"^C");
}

std::vector<TsString> TsEdCommandQueue::takeLines() {
    auto e = front(false);
    if (e == m_entries.end()) return {};
    // The document and text are copied out because erasing the entry invalidates the iterator.
    TsApDocument* doc = e->doc;
    TsString text = e->text;
    m_entries.erase(e);
    if (doc != tsCurDoc()) tsDocManagerPtr()->setCurDocument(doc);
    // Cancels with no command left to cancel do nothing.
    size_t start = 0;
    while (start < text.length() && text[start] == kCancel) ++start;
    text = text.mid(start);
    std::vector<TsString> lines;
    // A final new line ends the last line and does not start an empty one. "A;B\r\nC\n" gives A, B
    // and C.
    if (text.endsWith(u"\n")) text = text.left(text.length() - 1);
    if (text.isEmpty() && start > 0) return lines;
    for (const TsString& line : text.split(u'\n'))
        for (const TsString& part : line.split(u';')) lines.push_back(part.endsWith(u"\r") ? part.left(part.length() - 1) : part);
    return lines;
}

bool tsedIsQuiescent() {
    TsEditor* editor = tsedEditor();
    return (!editor || editor->commandDepth() < 0) && !tsedIsLispActive();
}
