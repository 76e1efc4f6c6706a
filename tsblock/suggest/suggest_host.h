#pragma once
// The few host questions block suggestion asks, in one place.

#include "host/base/tsstring.h"

// The host's root folder (the folder its per-user data lives in); false when the host's query
// fails or answers nothing.
bool suggestHostRootFolder(TsString& folder);
// The folder with one more component, through the host's path class; empty when the folder does
// not parse or the component cannot be appended.
TsString suggestHostAppendPath(const TsString& folder, const TsString& component);
// The display's logical pixels per inch along x.
int suggestHostLogicalPixelsX();
