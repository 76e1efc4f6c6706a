#pragma once
// What a caller implements to ask for a PNG thumbnail of one block; the caller owns the object and
// keeps it until it aborts the request.

#include "host/base/tsstring.h"

class IBlockThumbnailCreationTask {
public:
    // The block; a drawing file name or an empty text asks for the drawing's own preview.
    virtual const TsString& getThumbnailBlockName() const = 0;
    virtual const TsString& getThumbnailDrawingPath() const = 0;
    virtual int getThumbnailDpi() const = 0;
    virtual int getThumbnailWidth() const = 0;
    virtual int getThumbnailHeight() const = 0;
    // True: white background, white drawn as black; false: black background.
    virtual bool isThumbnailLightTheme() const = 0;
    virtual bool isThumbnailTransparent() const = 0;
    virtual void onThumbnailCreated(const TsString& blockName, const TsString& pngPath) = 0;
    virtual ~IBlockThumbnailCreationTask() = default;
};
