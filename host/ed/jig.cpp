/*
 * Turns typed answers into jig samples. drag calls the derived class's sampler, which reads
 * through the acquire functions; these set m_complaint before they read, so that drag can say why
 * an answer was refused before it asks again. A successful call of drag takes and applies one
 * sample.
 */
#include "host/ed/jig.h"

#include "host/ap/cmdinput.h"
#include "host/base/resultcodes.h"
#include "host/ed/input.h"
#include "host/ed/print.h"

TsEdJig::DragStatus TsEdJig::drag() {
    for (;;) {
        DragStatus status = sampler();
        if (status == kOther) {
            if (!m_complaint.isEmpty()) tsutPrint(m_complaint);
            continue;
        }
        if (status != kNormal) return status;
        // A sample that update refuses ends the drag and is not counted, whereas kOther from the
        // sampler asks again.
        if (!update()) return kOther;
        ++m_samples;
        return kNormal;
    }
}

TsEdJig::DragStatus TsEdJig::acquireText(TsString& text) {
    if (tsedGetString(0, m_prompt, text) != TsRt::Normal) return kCancel;
    text = text.trimmed();
    if (!text.isEmpty()) return kNormal;
    if (m_allowNone) return kNull;
    m_complaint.clear();  // an empty answer is asked again without a word, as the command line does
    return kOther;
}

TsEdJig::DragStatus TsEdJig::acquirePoint(TsGePoint3d& point, const TsGePoint3d* base) {
    m_complaint = u"\nPoint or option keyword required.";
    TsString text;
    DragStatus status = acquireText(text);
    if (status != kNormal) return status;
    return TsApInput::parseWorldPoint(text, point, base) ? kNormal : kOther;
}

TsEdJig::DragStatus TsEdJig::acquireDist(double& value) {
    m_complaint = u"\nRequires a number.";
    TsString text;
    DragStatus status = acquireText(text);
    if (status != kNormal) return status;
    return text.toDouble(value) ? kNormal : kOther;
}

TsEdJig::DragStatus TsEdJig::acquireAngle(double& radians) {
    double degrees = 0;
    DragStatus status = acquireDist(degrees);
    // Typing 180 gives pi. On any other status the caller's value stays as it was.
    if (status == kNormal) radians = degrees * 3.14159265358979323846 / 180.0;
    return status;
}
