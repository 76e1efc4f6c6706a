/*
 * Reads typed answers on the command line and turns them into points, numbers, keywords and entity
 * ids. Input passes through readAnswer; the getters for parsed values loop over it, complaining
 * and asking again until the answer fits, while a cancelled input goes straight back as a result
 * code. Points are parsed in UCS coordinates and converted to world. The remaining functions find
 * the current space, append entities to it and word error codes for messages.
 */
#include "host/ap/cmdinput.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/entity.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/rx/sysvar.h"

#include <algorithm>

namespace TsApInput {

namespace {
int readAnswer(const TsString& prompt, TsString& text, bool spaces) {
    int rc = tsedGetString(spaces ? 1 : 0, prompt, text);
    if (rc != TsRt::Normal) return rc;
    if (!spaces) text = text.trimmed();
    return TsRt::Normal;
}

bool parseNumbers(const TsString& text, std::vector<double>& out) {
    for (const TsString& part : text.split(u',')) {
        double v = 0;
        if (!part.trimmed().toDouble(v)) return false;
        out.push_back(v);
    }
    return true;
}
}  // namespace

// A leading @ counts as an offset only when a base is given; without one, @3,4 is read as the
// absolute point 3,4,0. With base 10,10,5 it gives 13,14,5, since a missing z is an offset of 0.
// The point is written only on success.
bool parsePoint(const TsString& textIn, TsGePoint3d& point, const TsGePoint3d* base) {
    TsString text = textIn.trimmed();
    bool relative = !text.isEmpty() && text[0] == u'@';
    if (relative) text = text.mid(1);
    std::vector<double> v;
    if (!parseNumbers(text, v) || v.size() < 2 || v.size() > 3) return false;
    TsGePoint3d p(v[0], v[1], v.size() == 3 ? v[2] : 0.0);
    if (relative && base) p = *base + p.asVector();
    point = p;
    return true;
}

bool parseWorldPoint(const TsString& text, TsGePoint3d& point, const TsGePoint3d* base) {
    TsGeMatrix3d ucs;
    tsdbUcsMatrix(ucs);
    TsGePoint3d baseInUcs, p;
    // The base goes into the UCS first so that @ offsets run along its axes. With the UCS origin
    // at world 100,0,0 and no rotation, base 110,5,0 becomes 10,5,0; @1,2 makes 11,7,0, which
    // returns to world 111,7,0.
    if (base) baseInUcs = TsGePoint3d(*base).transformBy(ucs.inverse());
    if (!parsePoint(text, p, base ? &baseInUcs : nullptr)) return false;
    point = p.transformBy(ucs);
    return true;
}

namespace {
// Asks until the answer parses (or is empty where that is allowed).
template <class T, class Parse>
int ask(const TsString& prompt, T& value, bool allowNone, Parse parse, const char16_t* complaint) {
    for (;;) {
        TsString text;
        int rc = readAnswer(prompt, text, false);
        if (rc != TsRt::Normal) return rc;
        if (text.isEmpty()) {
            if (allowNone) return TsRt::None;
            continue;
        }
        if (parse(text, value)) return TsRt::Normal;
        tsutPrint(complaint);
    }
}
}  // namespace

int getPoint(const TsString& prompt, TsGePoint3d& point, const TsGePoint3d* base, bool allowNone) {
    return ask(prompt, point, allowNone, [&](const TsString& t, TsGePoint3d& p) { return parseWorldPoint(t, p, base); },
               u"\nPoint or option keyword required.");
}

int getReal(const TsString& prompt, double& value, bool allowNone) {
    return ask(prompt, value, allowNone, [](const TsString& t, double& v) { return t.toDouble(v); },
                     u"\nRequires a number.");
}

int getInteger(const TsString& prompt, int& value, bool allowNone) {
    auto parse = [](const TsString& t, int& v) {
        long long n = 0;
        // Read as long long so that the range test comes before the narrowing to int; the lowest
        // value taken is -2147483647, one above the smallest 32-bit int.
        if (!t.toInt(n) || n < -2147483647LL || n > 2147483647LL) return false;
        v = static_cast<int>(n);
        return true;
    };
    return ask(prompt, value, allowNone, parse, u"\nRequires an integer value.");
}

int getText(const TsString& prompt, TsString& text, bool spaces) { return readAnswer(prompt, text, spaces); }

namespace {
bool matches(const TsString& answer, const TsString& keyword) {
    // The capitals of a keyword are its shortest abbreviation.
    size_t minimum = 0;
    while (minimum < keyword.length() && !(keyword[minimum] >= u'a' && keyword[minimum] <= u'z')) ++minimum;
    // With LAyer the count stops at y, so LA and lay match but L does not. A keyword starting with
    // a small letter gives 0 and must be typed whole; otherwise an empty answer would match it.
    if (minimum == 0) minimum = keyword.length();
    return answer.length() >= minimum && answer.length() <= keyword.length() &&
           keyword.left(answer.length()).equalsNoCase(answer);
}
}  // namespace

// Leading underscores are dropped before matching, so a lone underscore counts as an empty answer.
// Keywords are tried in list order and the first match wins, which matters when two share an
// abbreviation.
int getKeyword(const TsString& prompt, const std::vector<TsString>& keywords, TsString& keyword, bool allowNone) {
    for (;;) {
        TsString text;
        int rc = readAnswer(prompt, text, false);
        if (rc != TsRt::Normal) return rc;
        while (!text.isEmpty() && text[0] == u'_') text = text.mid(1);
        if (text.isEmpty()) {
            if (allowNone) return TsRt::None;
            continue;
        }
        for (const TsString& k : keywords)
            if (matches(text, k)) {
                keyword = k;
                return TsRt::Normal;
            }
        tsutPrint(u"\nInvalid option keyword.");
    }
}

int getYesNo(const TsString& prompt, bool defaultAnswer, bool& answer) {
    TsString k;
    // Allowing an empty answer lets None stand for the default, which is then reported as Normal.
    // On cancel the answer is left as it was.
    int rc = getKeyword(prompt, {u"Yes", u"No"}, k, true);
    if (rc == TsRt::None) {
        answer = defaultAnswer;
        return TsRt::Normal;
    }
    if (rc == TsRt::Normal) answer = k == u"Yes";
    return rc;
}

// After a failure the caller's pointer is dead; with close false the caller still has to close the
// entity itself.
TsDbObjectId appendToCurrentSpace(TsDbEntity* entity, bool close) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsDbObjectPointer<TsDbBlockTableRecord> space(currentSpace(db), TsDb::kForWrite);
    TsDbObjectId id;
    Tsro::ErrorStatus es = space ? space->appendTsDbEntity(id, entity) : space.openStatus();
    if (es != Tsro::eOk) {
        delete entity;
        tsutPrintf(u"\nThe entity cannot be added: %s.", statusText(es));
        return TsDbObjectId();
    }
    if (close) entity->close();
    return id;
}

TsDbObjectId currentSpace(TsDbDatabase* db) {
    if (!db) return TsDbObjectId();
    TsVarValue tile, port;
    // If either variable cannot be read, the result is model space.
    bool paper = tsedGetVar(u"TILEMODE", tile) == TsRt::Normal && tile.integer == 0 &&
                 tsedGetVar(u"CVPORT", port) == TsRt::Normal && port.integer == 1;
    return paper ? db->paperSpaceId() : db->modelSpaceId();
}

// Adds to whatever ids already holds without clearing it, and on cancel leaves what was gathered
// so far.
int selectObjects(const TsString& prompt, TsDbObjectIdArray& ids) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return TsRt::Error;
    auto* space = TsDbBlockTableRecord::cast(currentSpace(db).object());
    if (!space) return TsRt::Error;
    auto take = [&](TsDbObjectId id) {
        if (id.isAlive() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (;;) {
        TsString text;
        int rc = readAnswer(prompt, text, false);
        if (rc != TsRt::Normal) return rc;
        if (text.isEmpty()) return TsRt::Normal;
        size_t before = ids.size();
        if (text.equalsNoCase(u"L") || text.equalsNoCase(u"LAST")) {
            const TsDbObjectIdArray& all = space->entityIds();
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if (it->isAlive()) {
                    take(*it);
                    break;
                }
        } else if (text.equalsNoCase(u"ALL")) {
            for (TsDbObjectId id : space->entityIds()) take(id);
        } else {
            TsString h = text[0] == u'#' ? text.mid(1) : text;
            TsDbHandle handle;
            TsDbObjectId id;
            if (TsDbHandle::parse(h.toUtf8(), handle)) id = db->getObjectId(handle);
            // A handle must name an object owned directly by this space; one in the other space,
            // or inside a block definition, is answered with 0 found.
            if (!id.isNull() && id.object()->ownerId() == space->objectId()) take(id);
            else {
                tsutPrint(u"\n0 found");
                continue;
            }
        }
        // Counts only the new ids: ALL over five live entities, two of them already taken, prints
        // 3 found.
        tsutPrintf(u"\n%d found", static_cast<int>(ids.size() - before));
    }
}

// The texts are worded to end a sentence: callers put them after a colon and add the full stop.
TsString statusText(Tsro::ErrorStatus es) {
    switch (es) {
        case Tsro::eFileNotFound: return u"the file does not exist";
        case Tsro::eFileAccessErr: return u"the file cannot be read or written";
        case Tsro::eBinaryDwgFile: return u"it is a binary DWG file; drawings are read as DXF text";
        case Tsro::eNotDrawingFile: return u"it holds no drawing";
        case Tsro::eBadDrawingFile: return u"the drawing is damaged";
        case Tsro::eUnsupportedDrawingExtension: return u"it is not a drawing file (.dwg, .dxf, .dwt or .dws)";
        case Tsro::eWriteRefused: return u"the file may not be written";
        case Tsro::eSelfReference: return u"a block would contain itself";
        case Tsro::eDuplicateRecordName: return u"the name is taken";
        case Tsro::eInvalidBlockName: return u"the block name is not valid";
        default: return TsString::format(u"error %d", static_cast<int>(es));
    }
}

}  // namespace TsApInput
