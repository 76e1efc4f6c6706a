#pragma once
// The picture a drawing file stores of itself: a device-independent bitmap (its header, colour
// table and pixels), as drawings carry it, or a whole BMP file.

#include "host/base/tsstring.h"
#include "host/gs/bitmap.h"

#include <string>
#include <string_view>

// A new bitmap of the picture (the caller deletes it); null when the bytes hold no picture the
// host reads, or when the header disagrees with the bytes (sizes, colour table, pixel rows).
HBITMAP tsdbDecodeThumbnailBitmap(std::string_view bytes);

// The picture bytes a drawing file stores of itself (its thumbnail section), found without reading
// the drawing into a database. False when the file is no drawing text this host reads (missing, not a
// regular file, binary), has no thumbnail, or its thumbnail is damaged.
bool tsdbReadThumbnailOfFile(const TsString& path, std::string& imageBytes);
// The same of a drawing's text.
bool tsdbFindThumbnailInDrawingText(std::string_view text, std::string& imageBytes);
