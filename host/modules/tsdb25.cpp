// tsdb25.dll: the host's database library as modules reach it by name, loaded from beside the
// host. The functions it offers are the host's own; this library only gives them their names.

#include "host/db/thumbnail.h"

// A new bitmap of the picture a drawing file stores of itself (the caller deletes it); null when the
// file stores none the host reads. Only the thumbnail is read, never the drawing's objects.
extern "C" HBITMAP tsdbGetPreviewBitmapFromDwg(const char16_t* path) {
    std::string bytes;
    if (!path || !tsdbReadThumbnailOfFile(TsString(path), bytes)) return nullptr;
    return tsdbDecodeThumbnailBitmap(bytes);
}
