#pragma once
// Random names: GUID texts and files created under a fresh name.

#include "host/base/tsstring.h"

#include <cstddef>

// Fills the buffer from the system's random source (getrandom); false when it gives none.
bool tsPalRandomBytes(void* buffer, std::size_t size);

// A new GUID (version 4, random) as 8-4-4-4-12 upper-case hexadecimal digits without braces,
// such as "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
TsString tsPalNewGuidText();

// A file made from the model: every '%' of its last component becomes a random hexadecimal digit,
// and the file is created exclusively (mode 0600, no link followed), empty, so that the name is
// the caller's alone. Returns its path; empty when no name could be created.
TsString tsPalMakeUniquePath(const TsString& model);
