/*
 * Asks for a colour until the text parses, the answer is blank or the input fails; a result other
 * than Normal from the string prompt is returned as Cancel.
 */
#include "host/ed/colorinput.h"

#include "host/base/resultcodes.h"
#include "host/ed/input.h"
#include "host/ed/print.h"

int tsedGetColor(const TsString& prompt, TsCmColor& color, bool allowMeta) {
    for (;;) {
        TsString text;
        // A book's name may hold blanks.
        if (tsedGetString(1, prompt, text) != TsRt::Normal) return TsRt::Cancel;
        if (text.trimmed().isEmpty()) return TsRt::Normal;
        TsString why;
        if (tsCmParseColor(text, allowMeta, color, &why)) return TsRt::Normal;
        tsutPrintf(u"\nNot a colour: %s.", why);
    }
}
