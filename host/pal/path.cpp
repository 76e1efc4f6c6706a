/*
 * Holds one path text that stays empty until a parse succeeds; append and fullPath take the empty
 * text as "not parsed".
 */
#include "host/pal/path.h"

#include "host/pal/fs.h"

bool TsPalPath::parse(const TsString& text) {
    m_text.clear();
    if (text.isEmpty() || text.find(u'\0') != TsString::npos) return false;
    m_text = text;
    return true;
}

bool TsPalPath::append(const TsString& component) {
    // The explicit length 3 keeps the NUL among the refused characters.
    if (m_text.isEmpty() || component.isEmpty() || component.findFirstOf(TsString(u"/\\\0", 3)) != TsString::npos)
        return false;
    m_text = tsPalJoin(m_text, component);
    return true;
}

TsString TsPalPath::fullPath() const { return m_text.isEmpty() ? TsString() : tsPalAbsolutePath(m_text); }
