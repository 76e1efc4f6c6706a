#pragma once
// The host's vector block preview ("Glint"): a block drawn in plan with smoothed edges, fitted into
// the picture, on the background colour that "*GLINTPREVIEWBGCOLOR" names ("RGB:r,g,b"), and
// written as a PNG file. Colour 7 is drawn in the colour that stands out from the background.

#include "host/base/errorstatus.h"
#include "host/base/tsstring.h"
#include "host/db/objectid.h"

// The block's extents take scale (0 to 1) of the picture's narrower way. eOk when the file was
// written; otherwise no file: eNullObjectId or eWasErased for the block, eNullExtents for a block
// that draws nothing, eInvalidExtents when its box is not finite, eInvalidInput for a size the
// bitmaps refuse, a scale outside (0, 1] or a colour that does not read, eFileAccessErr when the
// file cannot be written (an existing file then stays as it was).
Tsro::ErrorStatus tsedMakeBlockPreview(TsDbObjectId blockId, const TsString& pngPath, int width, int height,
                                       double scale);
