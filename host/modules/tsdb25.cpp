// The host's database library as modules reach it by name ("tsdb25.dll"), beside the host: a
// stand-in that hands its functions on to the database layer of libtshost.

#include "host/db/thumbnail.h"

// The stored picture of a drawing file as a bitmap the caller deletes; null when there is none.
extern "C" HBITMAP tsdbGetPreviewBitmapFromDwg(const char16_t* path) {
    return path ? tsdbGetPreviewBitmapFromDwg(TsString(path)) : nullptr;
}
