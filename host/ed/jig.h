#pragma once
// Jigs: an entity dragged into place by the user's input. This host has no pointer, so a jig
// samples typed input: each answer of the command line is one sample, which the jig's update
// applies to its entity. A sample that does not parse is asked for again, as the command line
// does.

#include "host/base/tsstring.h"
#include "host/ge/vector.h"

class TsDbEntity;

class TsEdJig {
public:
    enum DragStatus {
        kNormal = 0,   // a sample was taken
        kNull = 1,     // an empty answer where one is allowed
        kCancel = -1,  // cancelled, or the input ran out
        kOther = -2,   // the answer was not a sample of the kind asked for
    };
    virtual ~TsEdJig() = default;

    // Takes one sample (through the acquire functions below).
    virtual DragStatus sampler() = 0;
    // Applies the last sample to the entity; false when it cannot be applied.
    virtual bool update() = 0;
    virtual TsDbEntity* entity() const = 0;

    // Samples until one is taken and applied, or the input ends or is cancelled.
    DragStatus drag();
    // Samples taken and applied so far.
    int samples() const { return m_samples; }

    void setDispPrompt(const TsString& prompt) { m_prompt = prompt; }
    const TsString& dispPrompt() const { return m_prompt; }
    // An empty answer is a sample of its own (kNull) instead of being asked again.
    void setAllowNone(bool on) { m_allowNone = on; }

protected:
    // A point: "x,y[,z]", or "@dx,dy[,dz]" from the base point when one is given.
    DragStatus acquirePoint(TsGePoint3d& point, const TsGePoint3d* base = nullptr);
    // A number.
    DragStatus acquireDist(double& value);
    // An angle typed in degrees, given in radians.
    DragStatus acquireAngle(double& radians);

private:
    DragStatus acquireText(TsString& text);
    TsString m_prompt;
    TsString m_complaint;
    bool m_allowNone = false;
    int m_samples = 0;
};
