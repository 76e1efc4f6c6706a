#pragma once
// Hyperlinks of objects: a name (a URL or a file), a description and a place within the target. A
// host-only property: drawing files carry it as the host's own extended data, so that it survives
// a save and a reload.

#include "host/base/tsstring.h"

// The host's hyperlink record, as the hyperlink dialog hands it over.
struct _HLINK {
    TsString name;
    TsString description;
    TsString subLocation;
    bool operator==(const _HLINK&) const = default;
};
