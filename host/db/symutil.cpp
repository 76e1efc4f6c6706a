/*
 * Checks, tidies and derives names of symbol table records. Nothing is kept between calls, and
 * results come back as a status, a new string or, when tidying, the caller's own string. Tidying
 * does not check: a caller that wants both tidies first and then validates, since outer blanks and
 * an empty result are refused only by the validation.
 */
#include "host/db/symutil.h"

#include "host/db/database.h"

#include <cwctype>

namespace TsDbSymbolUtilities {

namespace {
// The four common blanks are tested by hand because std::iswspace depends on the C locale.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || std::iswspace(c); }
}  // namespace

// The database is not looked at, so a null one gives the same answer.
bool compatibilityMode(const TsDbDatabase*) { return false; }

Tsro::ErrorStatus validateSymbolName(const TsString& name, bool asNewName, bool allowVerticalBar, bool extendedNames) {
    if (name.isEmpty()) return Tsro::eInvalidInput;
    // Runs before the rule sets part, so a leading '*' is refused for a new name under both.
    if (asNewName && name[0] == u'*') return Tsro::eInvalidInput;
    if (extendedNames) {
        if (name.length() > 255) return Tsro::eInvalidInput;
        // Only the ends are tested: "Door 1" passes, "Door 1 " does not. A tab inside a name falls
        // to the control character test below.
        if (isBlank(name[0]) || isBlank(name[name.length() - 1])) return Tsro::eInvalidInput;
        for (size_t i = 0; i < name.length(); ++i) {
            char16_t c = name[i];
            if (c < 32) return Tsro::eInvalidInput;
            switch (c) {
                case u'<': case u'>': case u'/': case u'\\': case u'"': case u':': case u';': case u'?':
                case u'*': case u',': case u'=': case u'`':
                    // Names the host generated ("*U12") begin with '*'.
                    if (c == u'*' && i == 0 && !asNewName) break;
                    return Tsro::eInvalidInput;
                case u'|':
                    if (!allowVerticalBar) return Tsro::eInvalidInput;
                    break;
                default: break;
            }
        }
        return Tsro::eOk;
    }
    // The compatible rules have no exception for '*', so "*U12" fails here even when asNewName is
    // false.
    if (name.length() > 31) return Tsro::eInvalidInput;
    for (char16_t c : name.str()) {
        bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'$' ||
                  c == u'-' || c == u'_' || (c == u'|' && allowVerticalBar);
        if (!ok) return Tsro::eInvalidInput;
    }
    return Tsro::eOk;
}

// Works in place: with preserveCase false, " Door 1 " gives b = 1 and e = 7, so "Door 1" is cut
// out and becomes "DOOR 1". A name of blanks alone becomes empty and still returns eOk.
Tsro::ErrorStatus preValidateSymbolName(TsString& name, bool preserveCase) {
    size_t b = 0, e = name.length();
    while (b < e && isBlank(name[b])) ++b;
    while (e > b && isBlank(name[e - 1])) --e;
    name = name.mid(b, e - b);
    if (!preserveCase) name = name.toUpper();
    return Tsro::eOk;
}

TsString blockNameFromInsertPathName(const TsString& path) {
    const auto& s = path.str();
    size_t start = s.find_last_of(u"/\\");
    start = start == std::u16string::npos ? 0 : start + 1;
    // A drive letter without a folder ("C:door.dwg").
    if (start == 0 && s.size() > 2 && s[1] == u':') start = 2;
    TsString file = path.mid(start);
    size_t dot = file.rfind(u'.');
    // Only the last extension goes: "door.v2.dwg" gives "door.v2". A dot in first place is kept,
    // so ".dwg" does not become an empty name.
    if (dot != TsString::npos && dot > 0) file = file.left(dot);
    return file;
}

TsString pathNameFromSymbolName(const TsString& symbol, const TsString& extensions) {
    std::vector<TsString> exts = extensions.split(u';');
    // All extensions are compared before one is added; otherwise "plan.DXF" with "dwg;dxf" would
    // become "plan.DXF.dwg". Empty list entries are skipped in both loops, and a list with no
    // usable entry returns the symbol unchanged.
    for (const TsString& ext : exts)
        if (!ext.isEmpty() && symbol.endsWithNoCase(TsString(u".") + ext)) return symbol;
    for (const TsString& ext : exts)
        if (!ext.isEmpty()) return symbol + u"." + ext;
    return symbol;
}

TsDbObjectId blockModelSpaceId(const TsDbDatabase* db) { return db ? db->modelSpaceId() : TsDbObjectId(); }
TsDbObjectId blockPaperSpaceId(const TsDbDatabase* db) { return db ? db->paperSpaceId() : TsDbObjectId(); }

// The function's static string lives until the program ends, so callers may keep the reference.
const TsString& layerZeroName() {
    static const TsString zero(u"0");
    return zero;
}

bool isLayerZeroName(const TsString& name) { return name == layerZeroName(); }
bool isLinetypeByLayerName(const TsString& name) { return name.equalsNoCase(u"ByLayer"); }
bool isLinetypeByBlockName(const TsString& name) { return name.equalsNoCase(u"ByBlock"); }

}  // namespace TsDbSymbolUtilities
