#pragma once
// The graphics context a draw context refers to: the database being drawn, what kind of drawing
// this is, and the graphics kernel behind it.

#include "host/gi/types.h"
#include "host/rx/object.h"

#include <vector>

class TsDbDatabase;

// The kernel that a context draws with; the host's off-screen kernels derive from it.
class TsGiGraphicsKernel {
public:
    virtual ~TsGiGraphicsKernel() = default;
    // Names of the kernel's capabilities; empty for a kernel with none.
    const std::vector<TsString>& capabilities() const { return m_capabilities; }

protected:
    std::vector<TsString> m_capabilities;
};

class TsGiContext : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsGiContext)
public:
    virtual TsDbDatabase* database() const = 0;
    // Drawing for a PostScript-style output, for a plot, clipped to a boundary.
    virtual bool isPsOut() const = 0;
    virtual bool isPlotGeneration() const = 0;
    virtual bool isBoundaryClipping() const = 0;
    virtual void disableFastMoveDrag() const = 0;
    // True while the drawable is drawn inside another one (an entity of a block reference).
    virtual bool isNesting() const = 0;
    virtual TsGiGraphicsKernel& graphicsKernel() const = 0;
    // The colour a "by layer" or "by block" colour stands for here.
    virtual TsCmEntityColor effectiveTrueColor() const = 0;
    virtual TsDbDatabase* sourceDatabase() const = 0;
};

class TsGiContext2 : public TsGiContext {
    TS_RX_DECLARE_MEMBERS(TsGiContext2)
public:
    virtual bool supportsTrueColor() const = 0;
    virtual bool supportsLineWeights() const = 0;
    virtual bool supportsFills() const = 0;
    virtual bool supportsTransparency() const = 0;
    // The highest selection marker the context keeps apart.
    virtual std::uint32_t selectionMarkerLimit() const = 0;
};
