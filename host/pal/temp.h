#pragma once
// The host's temporary path: a private folder per user below $TMPDIR (or /tmp), mode 0700.

#include "host/base/tsstring.h"

#include <vector>

// The private root, created on first use; empty when it cannot be made safe (another owner,
// a link in its place).
TsString tsPalTempRoot();
// True when path lies inside the private root (after resolving links) and is not the root itself.
bool tsPalIsInsideTempRoot(const TsString& path);
// A fresh, empty folder inside the root whose name starts with the prefix.
TsString tsPalMakeTempFolder(const TsString& prefix);
// The folder of the given levels below the root (each a single name), each missing level made with
// the mode. Nothing is made through a link: a level that is a link, not a folder or another user's
// refuses the whole, and the answer is empty.
TsString tsPalMakeTempSubFolder(const std::vector<TsString>& levels, unsigned mode = 0700);
// A new, empty file inside the root, named by the prefix, random characters and the extension
// (".dwg"), created exclusively with mode 0600 so that it is the caller's alone; it stays until
// the caller removes it. Empty when none could be made.
TsString tsPalCreateTempFile(const TsString& prefix, const TsString& extension);
