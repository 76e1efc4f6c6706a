/*
 * Matches a text against a wild-card pattern by trying its comma-separated alternatives until one
 * accepts. tsutWcMatch strips a leading '~' and inverts that alternative's answer; matchHere walks
 * text and pattern together, must use up both, and calls itself only at '*'.
 */
#include "host/ed/wcmatch.h"

#include <cwctype>

namespace {

bool isLetter(char16_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool matchHere(const std::u16string& t, size_t ti, const std::u16string& p, size_t pi) {
    while (pi < p.size()) {
        char16_t c = p[pi];
        if (c == u'*') {
            // k may reach t.size(), so '*' also matches nothing: "a*" accepts "a".
            for (size_t k = ti; k <= t.size(); ++k)
                if (matchHere(t, k, p, pi + 1)) return true;
            return false;
        }
        if (ti >= t.size()) return false;
        char16_t x = t[ti];
        bool ok;
        size_t next = pi + 1;
        if (c == u'?') ok = true;
        else if (c == u'#') ok = isDigit(x);
        else if (c == u'@') ok = isLetter(x);
        else if (c == u'.') ok = !isDigit(x) && !isLetter(x);
        else if (c == u'[') {
            size_t end = p.find(u']', pi + 1);
            // A class without its closing bracket matches nothing.
            if (end == std::u16string::npos) return false;
            bool negate = pi + 1 < end && p[pi + 1] == u'~';
            bool in = false;
            for (size_t k = pi + (negate ? 2 : 1); k < end; ++k) in = in || tsFoldCase(p[k]) == tsFoldCase(x);
            ok = in != negate;
            next = end + 1;
        } else {
            // A backquote that ends the pattern has nothing to escape and stands for itself.
            if (c == u'`' && pi + 1 < p.size()) c = p[++pi], next = pi + 1;
            ok = tsFoldCase(c) == tsFoldCase(x);
        }
        if (!ok) return false;
        ++ti;
        pi = next;
    }
    return ti == t.size();
}

}  // namespace

bool tsutWcMatch(const TsString& text, const TsString& pattern) {
    for (const TsString& alternative : pattern.split(u',')) {
        TsString p = alternative;
        bool negate = !p.isEmpty() && p[0] == u'~';
        if (negate) p = p.mid(1);
        if (matchHere(text.str(), 0, p.str(), 0) != negate) return true;
    }
    return false;
}
