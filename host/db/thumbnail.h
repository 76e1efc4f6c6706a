#pragma once
// The picture a drawing file stores of itself: a device-independent bitmap (its header, colour
// table and pixels), as drawings carry it, or a whole BMP file.

#include "host/base/tsstring.h"
#include "host/gs/bitmap.h"

#include <string_view>

// A new bitmap of the picture (the caller deletes it); null when the bytes hold no picture the
// host reads, or when the header disagrees with the bytes (sizes, colour table, pixel rows).
HBITMAP tsdbDecodeThumbnailBitmap(std::string_view bytes);
// The stored picture of a drawing file (read without building a database); null when the file
// cannot be read, holds no picture, or its picture does not decode.
HBITMAP tsdbGetPreviewBitmapFromDwg(const TsString& path);
