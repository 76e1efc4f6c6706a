#pragma once
// A path built in steps: parse a folder, append components, take the full path (absolute and
// lexically normal, links kept; the file need not exist).

#include "host/base/tsstring.h"

class TsPalPath {
public:
    // False, and the path empty, for an empty text or one holding NUL.
    bool parse(const TsString& text);
    // One component: false for an empty one, one holding a separator or NUL, or before a parse.
    bool append(const TsString& component);
    // Empty when nothing was parsed.
    TsString fullPath() const;
    const TsString& text() const { return m_text; }

private:
    TsString m_text;
};
