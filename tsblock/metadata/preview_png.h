#pragma once
// Preview images on disk: every preview PNG the module writes goes through saveBitmapAsPng, and
// when no picture could be made the placeholder takes its place, marked as not available.

#include "host/base/tsstring.h"
#include "host/gs/bitmap.h"

// The markers a preview carries in its Exif user comment (property 37510, ASCII).
extern const char* const kPreviewNotAvailableMarker;  // "Tessaro_Palisade_Preview_NA"
extern const char* const kPreviewTransparentMarker;   // "Tessaro_Palisade_Preview_Transparent"

// Writes the bitmap in the format the path's extension names (".png": PNG), or the placeholder
// for a null bitmap; true when the file was written. The bitmap is deleted in every case. The file
// is written whole or not at all, and a link at the path is replaced, not followed.
bool saveBitmapAsPng(HBITMAP bitmap, const TsString& path);
// The placeholder: 64 x 64, clear, 32 bits with alpha, marked not available.
bool writeUnavailablePreviewPng(const TsString& path);
// The file is an image marked as a transparent preview (the marker exactly, as ASCII).
bool isTransparentMarkedPng(const TsString& path);
