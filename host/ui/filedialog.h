#pragma once
// The host's file dialog. This host draws no windows: a shown dialog prints its title and the
// file types and takes its answer from the dialog answer queue ("file PATH" or "cancel" lines of
// `tessaro --answers FILE`, the terminal, or a test). When the host cannot show dialogs (a script
// or LISP expression runs, there is no user interface) or FILEDIA is 0, the file name is asked
// for on the command line instead. Every dialog asked for is recorded.

#include "host/base/tsstring.h"
#include "host/ed/resbuf.h"

#include <vector>

// What became of one file dialog.
struct TsHostFileDialogRecord {
    TsString title;
    TsString dialogName;
    TsString defaultName;
    TsString types;  // extensions separated by ';'
    int flags = 0;
    bool shown = false;  // false: asked on the command line
    bool cancelled = false;
    TsString result;
};
std::vector<TsHostFileDialogRecord>& tsHostFileDialogRecords();

// Asks for a file. TsRt::Normal with the chosen path in result (a new text buffer the caller frees
// with tsutRelRb, restype 5005); with the command-line form an empty answer and no default give
// TsRt::Normal and no result. TsRt::Cancel when cancelled.
int tsedGetFileNavDialog(const TsString& title, const TsString& defaultName, const TsString& types,
                         const TsString& dialogName, int flags, TsResbuf** result);

// The file dialog of commands that need an existing file: asks (the title is the dialog's name too)
// until the dialog gives a regular file or is cancelled; a name typed on the command line instead is
// given back as typed. 0 with the file chosen in the dialog, -1 with the name typed on the command
// line (empty for an empty answer), TsRt::Cancel when cancelled.
int dlfnloop(const TsString& title, const TsString& defaultName, const TsString& types, int flags, TsString& path);
