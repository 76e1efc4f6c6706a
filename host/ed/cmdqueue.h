#pragma once
// The command-string queue: text a module sends to be executed in a document, as if the user typed
// it. It runs once the running command has returned, before the next input line is read: at the
// next "Command:" request its lines (split at new lines and ';', as typed lines are) go before
// everything else the command line holds. Each leading U+0003 of a text cancels one level of the
// running command instead, answering that command's next input request as a typed cancel would;
// cancels left when no command runs do nothing. Texts for a document that is not current wait
// until it is (or are made current by the send's activate flag); a closed document's are dropped.

#include "host/base/tsstring.h"

#include <deque>
#include <optional>
#include <vector>

class TsApDocument;

class TsEdCommandQueue {
public:
    static TsEdCommandQueue& instance();

    // Queues the text for the document (null: the current one). activate makes the document
    // current when its text is run. The text is echoed as typed input is, whatever echo says.
    void send(TsApDocument* doc, const TsString& text, bool activate = true, bool echo = false);
    bool hasPending() const { return !m_entries.empty(); }
    size_t pendingCount() const { return m_entries.size(); }
    // The texts waiting, oldest first, as they stand now.
    std::vector<TsString> pendingTexts() const {
        std::vector<TsString> texts;
        for (const Entry& e : m_entries) texts.push_back(e.text);
        return texts;
    }
    void clear() { m_entries.clear(); }

    // For the command line's input, at each request. With a command running: a cancel ("^C")
    // when the first text for the current document starts with one (which it uses up), else
    // nothing (the text waits). Without: the text's lines, to be read before any other input.
    std::optional<TsString> takeCancel();
    std::vector<TsString> takeLines();

private:
    struct Entry {
        TsApDocument* doc;
        TsString text;
        bool activate;
    };
    // The first entry whose document is current (or may be made so); closed documents' are dropped.
    std::deque<Entry>::iterator front(bool commandRunning);
    std::deque<Entry> m_entries;
};

// The document has no command in progress (no command and no LISP expression runs).
bool tsedIsQuiescent();
