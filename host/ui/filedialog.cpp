/*
 * Asks for a file through the dialog answer queue or on the command line, and records how each
 * request ended. tsedGetFileNavDialog handles one request, and dlfnloop repeats it until it gets a
 * regular file, a typed name or a cancel.
 */
#include "host/ui/filedialog.h"

#include "host/base/resultcodes.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "host/ui/taskdialog.h"

namespace {

constexpr int kRtStr = 5005;

// A missing dictionary counts as on, as does a FILEDIA that cannot be read as a short.
bool fileDialogsOn() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    return !dict || dict->getInt16(u"FILEDIA", 1) != 0;
}

TsResbuf* textResult(const TsString& path) {
    TsResbuf* rb = tsutNewRb(kRtStr);
    rb->rstring = path;
    return rb;
}

}  // namespace

std::vector<TsHostFileDialogRecord>& tsHostFileDialogRecords() {
    static auto* records = new std::vector<TsHostFileDialogRecord>();
    return *records;
}

int tsedGetFileNavDialog(const TsString& title, const TsString& defaultName, const TsString& types,
                         const TsString& dialogName, int flags, TsResbuf** result) {
    // Cleared first, so a cancelled or empty request leaves the caller a null pointer.
    if (result) *result = nullptr;
    TsHostFileDialogRecord record{title, dialogName, defaultName, types, flags, false, false, TsString()};
    // Both forms leave through here, so each request adds one record. A buffer is made only for a
    // normal end with a non-empty name.
    auto finish = [&](int rc) {
        if (rc == TsRt::Normal && result && !record.result.isEmpty()) *result = textResult(record.result);
        record.cancelled = rc == TsRt::Cancel;
        tsHostFileDialogRecords().push_back(record);
        return rc;
    };
    if (!TsHostTaskDialogs::canShowDialogs() || !fileDialogsOn()) {
        TsString prompt = defaultName.isEmpty() ? TsString::format(u"\n%s: ", title)
                                                : TsString::format(u"\n%s <%s>: ", title, defaultName);
        TsString answer;
        if (tsedGetString(1, prompt, answer) != TsRt::Normal) return finish(TsRt::Cancel);
        answer = answer.trimmed();
        // Blanks count as no answer: "  " with the default "a.dwg" gives "a.dwg", and without a
        // default gives Normal with a null result.
        record.result = answer.isEmpty() ? defaultName : answer;
        return finish(TsRt::Normal);
    }
    record.shown = true;
    tsutPrintf(u"\n[%s] Select a file (%s)", title, types);
    TsHostTaskDialogs::Answer answer;
    // No answer left, or one that is not a file, counts as cancel, which also ends the loop in
    // dlfnloop.
    if (!TsHostTaskDialogs::instance().nextAnswer(answer) || !answer.file) {
        tsutPrint(u"\nAnswer: cancel");
        return finish(TsRt::Cancel);
    }
    tsutPrintf(u"\nAnswer: %s", answer.path);
    record.result = answer.path;
    return finish(TsRt::Normal);
}

int dlfnloop(const TsString& title, const TsString& defaultName, const TsString& types, int flags, TsString& path) {
    path.clear();
    for (;;) {
        TsResbuf* rb = nullptr;
        int rc = tsedGetFileNavDialog(title, defaultName, types, title, flags, &rb);
        // Copied before the buffer is released.
        TsString chosen = rb ? rb->rstring : TsString();
        tsutRelRb(rb);
        if (rc != TsRt::Normal) return TsRt::Cancel;
        // The last record is the one the call above just added, and it tells which form was used.
        // A typed name goes back unchecked, and -1 tells the caller so.
        if (!tsHostFileDialogRecords().back().shown) {
            path = chosen;
            return -1;
        }
        // A dialog gives an existing file: a folder or a name that is not there is asked again.
        if (tsPalIsFile(chosen)) {
            path = chosen;
            return 0;
        }
        tsutPrintf(u"\n%s: the file was not found.", chosen);
    }
}
