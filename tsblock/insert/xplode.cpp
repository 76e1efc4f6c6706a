/*
 * Explodes selected objects and gives the resulting pieces a new colour, layer, linetype or
 * lineweight, or the properties of the object they came from. xplodeCommand gathers a selection,
 * filterSelection reduces it to what can be exploded, and askOptions fills an XplodeSettings that
 * travels through the later steps. For each object explodeAndCollect runs EXPLODE and collects the
 * new entities in a set, which applyOptions then changes through scripted CHPROP calls. In
 * Globally mode the options are asked once before the loop, in Individually mode before each
 * object.
 */
#include "tsblock/insert/xplode.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/cmcolor.h"
#include "host/db/database.h"
#include "host/db/symtab.h"
#include "host/ed/cmds.h"
#include "host/ed/colorinput.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/rx/appservices.h"
#include "host/rx/resource.h"
#include "host/rx/sysvar.h"
#include "tsblock/insert/var_restore.h"
#include "tsblock/module/commands.h"
#include "tsblock/module/entry.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {
// Filled by the first successful lookup in xplodeAsLispFunction; while it is null, that function
// asks the host again on its next call.
TsHostFeatureSwitchFn gFeatureSwitch = nullptr;

enum XplodeOption : int { kAll = 500, kColor = 501, kLayer = 502, kLType = 503, kInherit = 504, kExplode = 505, kLWeight = 506 };

// Text answers are at most this long, as the layer and linetype tables take them.
constexpr size_t kMaxNameLength = 131;

// State of one run: the two selection sets, the answers to the prompts, and the inherited values
// that explodeAndCollect refills for each object before applyInherit reads them. Nothing here
// frees the sets; xplodeCommand does.
struct XplodeSettings {
    TsDsName current;
    int highlighted = 0;
    int summaryPrinted = 0;
    TsDsName selection;
    TsDsName explodable;
    int selectedCount = 0;
    int explodableCount = 0;
    int option = kExplode;
    int mode = 1;  // 1 Globally, 0 Individually
    TsCmColor color;
    // -0.01 means ByLayer and -0.02 ByBlock, which are CELWEIGHT's -1 and -2 divided by 100; other
    // values are millimetres.
    double lineweight = -0.01;
    TsString layer;
    // Kept in its local name for the summary; applyLinetype turns it back into the global one.
    TsString linetype;
    TsCmColor inheritedColor;
    long long inheritedLineweight = -1;
    TsString inheritedLayer;
    TsString inheritedLinetype;
};

TsString xs(unsigned id) {
    TsString text;
    TsUtResource::loadString(xplodeResourceHandle(), id, text);
    return text;
}

using Chain = std::unique_ptr<TsResbuf, int (*)(TsResbuf*)>;
// Owns the whole chain and is null when the entity's data cannot be read, so callers test it
// first.
Chain entityData(const TsDsName& entity) { return Chain(tsdbEntGet(entity), &tsutRelRb); }

// Returns the first entry with that code. It still belongs to the chain, so it must not be used
// after the Chain is gone.
const TsResbuf* group(const TsResbuf* rb, int code) {
    for (; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb;
    return nullptr;
}

TsString textOf(const TsResbuf* data, int code, const TsString& fallback = TsString()) {
    const TsResbuf* rb = group(data, code);
    return rb ? rb->rstring : fallback;
}

TsDbDatabase* db() { return tsdbWorkingDatabase(); }

// A layer that is not in the table counts as unlocked. The table is closed before the layer's own
// record is opened.
bool layerLocked(const TsString& name) {
    TsDbObjectPointer<TsDbLayerTable> layers(db()->layerTableId(), TsDb::kForRead);
    TsDbObjectId id;
    if (!layers || layers->getAt(name, id) != Tsro::eOk) return false;
    layers.close();
    TsDbObjectPointer<TsDbLayerTableRecord> layer(id, TsDb::kForRead);
    return layer && layer->isLocked();
}

bool hasLayer(const TsString& name) {
    TsDbObjectPointer<TsDbLayerTable> layers(db()->layerTableId(), TsDb::kForRead);
    return layers && layers->has(name);
}

bool hasLinetype(const TsString& name) {
    TsDbObjectPointer<TsDbLinetypeTable> types(db()->linetypeTableId(), TsDb::kForRead);
    return types && types->has(name);
}

// The table is opened through a raw pointer, so it is closed by hand before the result is
// examined. A block that cannot be found or opened counts as no external reference.
bool isExternalReference(const TsString& blockName) {
    TsDbBlockTable* table = nullptr;
    if (db()->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return false;
    TsDbObjectId id;
    const bool found = table->getAt(blockName, id) == Tsro::eOk;
    table->close();
    if (!found) return false;
    TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForRead);
    return btr && (btr->isFromExternalReference() || btr->isFromOverlayReference());
}

bool explodableType(const TsResbuf* data) {
    const TsString type = textOf(data, 0);
    for (const char16_t* t : {u"DIMENSION", u"TSRO_TABLE", u"POLYLINE", u"MLINE", u"LWPOLYLINE", u"3DSOLID", u"REGION", u"BODY"})
        if (type == t) return true;
    if (type != u"INSERT") return false;
    // A missing 70 or 71 counts as one column or row. An INSERT of 3 columns by 1 row is refused
    // as an array, while 1 by 1 goes on to the external reference test.
    const TsResbuf* columns = group(data, 70);
    const TsResbuf* rows = group(data, 71);
    if ((columns && columns->rint > 1) || (rows && rows->rint > 1)) return false;
    return !isExternalReference(textOf(data, 2));
}

// Keeps what can be exploded and is not on a locked layer; says how many of each there were.
bool filterSelection(XplodeSettings& s) {
    // Adding nothing to nothing creates an empty set, which the loop then extends in place.
    if (tsedSSAdd(nullptr, nullptr, s.explodable) != TsRt::Normal) return false;
    int locked = 0;
    for (int i = 0; i < s.selectedCount; ++i) {
        TsDsName entity;
        if (tsedSSName(s.selection, i, entity) != TsRt::Normal) return false;
        Chain data = entityData(entity);
        if (!data) return false;
        // Type is tested before the lock, so an object that could not be exploded anyway is
        // counted as invalid even on a locked layer.
        if (!explodableType(data.get())) continue;
        if (layerLocked(textOf(data.get(), 8, u"0"))) {
            ++locked;
            continue;
        }
        tsedSSAdd(&entity, &s.explodable, s.explodable);
    }
    tsedSSLength(s.explodable, s.explodableCount);
    tsutPrintf(xs(31), s.selectedCount);
    // With 10 selected, 6 kept and 1 locked, 3 are reported as invalid.
    const int invalid = s.selectedCount - s.explodableCount - locked;
    if (invalid > 0) tsutPrintf(xs(32), invalid);
    if (locked > 0) tsutPrintf(xs(locked == 1 ? 41 : 42), locked);
    return s.explodableCount > 0;
}

bool askLayer(XplodeSettings& s) {
    TsVarValue current;
    tsedGetVar(u"CLAYER", current);
    for (;;) {
        TsString answer;
        // The 1 lets the answer contain spaces, which layer names may have, so only Enter ends it.
        // Anything but a normal answer leaves the loop and abandons the option.
        if (tsedGetString(1, TsString::format(xs(23), current.text), answer) != TsRt::Normal) return false;
        answer = answer.trimmed();
        if (answer.length() > kMaxNameLength) {
            tsutPrint(xs(24));
            continue;
        }
        // Plain Enter takes the current layer, which then passes the same table check as a typed
        // name.
        if (answer.isEmpty()) answer = current.text;
        if (hasLayer(answer)) {
            s.layer = answer;
            return true;
        }
        tsutPrint(xs(24));
    }
}

// ByLayer, ByBlock and Continuous in their local names.
TsString localLinetype(const TsString& name) {
    if (name.equalsNoCase(u"BYLAYER")) return xs(21);
    if (name.equalsNoCase(u"BYBLOCK")) return xs(13);
    if (name.equalsNoCase(u"CONTINUOUS")) return xs(43);
    return name;
}

// Inverse of localLinetype. Names other than these three pass through unchanged in both
// directions.
TsString globalLinetype(const TsString& name) {
    if (name.equalsNoCase(xs(21))) return u"ByLayer";
    if (name.equalsNoCase(xs(13))) return u"ByBlock";
    if (name.equalsNoCase(xs(43))) return u"Continuous";
    return name;
}

bool askLinetype(XplodeSettings& s) {
    TsVarValue current;
    tsedGetVar(u"CELTYPE", current);
    const TsString shown = localLinetype(current.text);
    for (;;) {
        TsString answer;
        if (tsedGetString(1, TsString::format(xs(26), shown), answer) != TsRt::Normal) return false;
        answer = answer.trimmed();
        // Over the table's length a name cannot be there: asked again, as for layers.
        if (answer.length() > kMaxNameLength) {
            tsutPrint(xs(27));
            continue;
        }
        // The underscore marks a global name, so "_BYLAYER" works in a localized host. It is
        // removed before the empty test, so a lone "_" takes the default as Enter does.
        if (!answer.isEmpty() && answer[0] == u'_') answer = answer.mid(1);
        // The default is the local name shown in the prompt, so it goes through globalLinetype
        // like a typed answer.
        if (answer.isEmpty()) answer = shown;
        answer = globalLinetype(answer);
        // The three standard names are accepted without a table entry; other names have to be
        // loaded already.
        if (hasLinetype(answer) || answer.equalsNoCase(u"BYLAYER") || answer.equalsNoCase(u"BYBLOCK") ||
            answer.equalsNoCase(u"CONTINUOUS")) {
            s.linetype = localLinetype(answer);
            return true;
        }
        tsutPrint(xs(27));
    }
}

TsString lineweightText(double mm) {
    // Exact comparison works because askLineweight stores these same literals and NoNeg keeps a
    // typed number from being negative.
    if (mm == -0.01) return xs(21);
    if (mm == -0.02) return xs(13);
    return TsString::format(u"%.3g", mm);
}

bool askLineweight(XplodeSettings& s) {
    TsVarValue celweight;
    tsedGetVar(u"CELWEIGHT", celweight);
    // CELWEIGHT holds hundredths of a millimetre: 25 becomes 0.25 and is offered as "0.25", while
    // -1 and -2 are shown as words.
    double value = static_cast<double>(celweight.integer) / 100.0;
    const TsString defaultText = celweight.integer == -1   ? xs(21)
                                 : celweight.integer == -2 ? xs(13)
                                                           : TsString::format(u"%.3g", value);
    // Words before the lone underscore are the local keywords and those after it the global ones.
    // The host returns the global form, so the comparisons below hold in each language.
    tsedInitGet(TsRsg::NoNeg, xs(30) + u" _ BYLayer BYBlock");
    const int rc = tsedGetReal(TsString::format(xs(28), defaultText), value);
    if (rc == TsRt::Normal) {
        s.lineweight = value;
        return true;
    }
    if (rc == TsRt::Keyword) {
        TsString keyword;
        tsedGetInput(keyword);
        s.lineweight = keyword == u"BYLayer" ? -0.01 : -0.02;
        return true;
    }
    // Enter takes the current lineweight, with the special values mapped to the literals that
    // applyLineweight compares against.
    if (rc == TsRt::None) {
        s.lineweight = celweight.integer == -1 ? -0.01 : celweight.integer == -2 ? -0.02 : value;
        return true;
    }
    return false;
}

bool askColor(XplodeSettings& s) {
    return tsedGetColor(u"\nEnter new color <BYLAYER>: ", s.color, true) == TsRt::Normal;
}

// Picks the option and asks at once for the values it needs. False means that the user cancelled
// here or that a value was not given, and the caller then ends the command.
bool askOptions(XplodeSettings& s) {
    tsedInitGet(0, xs(8) + u" _ All Color LAyer LType Inherit Explode LWeight");
    TsString keyword;
    const int rc = tsedGetKword(xs(9), keyword);
    if (rc == TsRt::Cancel) return false;
    // Enter means Explode, which changes no properties afterwards.
    if (rc == TsRt::None || keyword == u"Explode") {
        s.option = kExplode;
        return true;
    }
    if (keyword == u"All") {
        s.option = kAll;
        // The chain stops at the first question left unanswered, so the later ones are not asked.
        return askColor(s) && askLinetype(s) && askLineweight(s) && askLayer(s);
    }
    if (keyword == u"Color") {
        s.option = kColor;
        return askColor(s);
    }
    if (keyword == u"LAyer") {
        s.option = kLayer;
        return askLayer(s);
    }
    if (keyword == u"LType") {
        s.option = kLType;
        return askLinetype(s);
    }
    if (keyword == u"LWeight") {
        s.option = kLWeight;
        return askLineweight(s);
    }
    // Inherit needs no value from the user; explodeAndCollect reads the values from each object.
    s.option = kInherit;
    return true;
}

// Answers of "_.CHPROP" for a colour.
std::vector<TsString> colorAnswers(const TsCmColor& c) {
    if (c.isByBlock()) return {u"_C", u"_BYBLOCK"};
    if (c.isByLayer()) return {u"_C", u"_BYLAYER"};
    // The book test has to precede the plain true colour, because isByColor holds for both and the
    // second branch would lose the book and colour names.
    if (c.isByColor() && c.hasBookName()) return {u"_C", u"_COLORBOOK", c.bookName(), c.colorName()};
    if (c.isByColor()) return {u"_C", u"_TRUECOLOR", TsString::format(u"%d,%d,%d", c.red(), c.green(), c.blue())};
    return {u"_C", TsString::format(u"%d", static_cast<int>(static_cast<short>(c.colorIndex())))};
}

// One "_.CHPROP" of the set: the objects, an empty answer, the property's answers, an empty answer.
void chprop(const TsDsName& set, const std::vector<TsString>& answers) {
    Chain chain(tsedNewCmdRb(TsRtType::Str), &tsutRelRb);
    chain->rstring = u"_.CHPROP";
    TsResbuf* tail = chain.get();
    // Appends a buffer and returns it so that the caller can fill it in. The head in chain owns
    // each buffer added, and all are released together.
    auto add = [&](int type) {
        tail->rbnext = tsedNewCmdRb(type);
        tail = tail->rbnext;
        return tail;
    };
    add(TsRtType::PickSet)->rlname = set;
    add(TsRtType::Str);
    for (const TsString& a : answers) add(TsRtType::Str)->rstring = a;
    add(TsRtType::Str);
    tsedCmdS(chain.get());
}

void applyColor(const TsDsName& set, const XplodeSettings& s) { chprop(set, colorAnswers(s.color)); }
void applyLayer(const TsDsName& set, const XplodeSettings& s) { chprop(set, {u"_LA", s.layer}); }
void applyLinetype(const TsDsName& set, const XplodeSettings& s) { chprop(set, {u"_LT", globalLinetype(s.linetype)}); }
void applyLineweight(const TsDsName& set, const XplodeSettings& s) {
    // Keywords are sent for the special values, since their negative numbers only have a meaning
    // inside this code.
    if (s.lineweight == -0.01) chprop(set, {u"_LW", u"_BYLAYER"});
    else if (s.lineweight == -0.02) chprop(set, {u"_LW", u"_BYBLOCK"});
    else chprop(set, {u"_LW", TsString::format(u"%g", s.lineweight)});
}

// The new objects that were set by block take the exploded object's properties; lineweights stay.
void applyInherit(const TsDsName& set, const XplodeSettings& s) {
    int length = 0;
    tsedSSLength(set, length);
    for (int i = 0; i < length; ++i) {
        TsDsName entity, one;
        if (tsedSSName(set, i, entity) != TsRt::Normal) continue;
        // The data is read once before any change, so the three tests below see the entity as the
        // explosion left it, whatever an earlier CHPROP did.
        Chain data = entityData(entity);
        if (!data) continue;
        // CHPROP works on a set, so each entity gets one of its own; it is freed at the end of the
        // pass.
        if (tsedSSAdd(&entity, nullptr, one) != TsRt::Normal) continue;
        if (textOf(data.get(), 6).equalsNoCase(u"BYBLOCK"))
            chprop(one, {u"_LT", s.inheritedLinetype.isEmpty() ? TsString(u"ByLayer") : s.inheritedLinetype});
        // Pieces on layer 0 move to the exploded object's layer; pieces on other layers stay where
        // they are.
        if (textOf(data.get(), 8) == u"0") chprop(one, {u"_LA", s.inheritedLayer});
        const TsResbuf* color = group(data.get(), 62);
        // Colour 0 is ByBlock. An entity that also has a 420 group carries a true colour and is
        // left alone.
        if (color && color->rint == 0 && !group(data.get(), 420)) chprop(one, colorAnswers(s.inheritedColor));
        tsedSSFree(one);
    }
}

void printSummary(XplodeSettings& s) {
    if (s.summaryPrinted) return;
    // The plural text is used only when several objects share one answer; in Individually mode
    // each summary is about a single object.
    TsString text = xs(s.explodableCount > 1 && s.mode == 1 ? 35 : 34);
    switch (s.option) {
        case kAll: text += TsString::format(xs(33), s.color.text(), s.linetype, s.layer); break;
        case kColor: text += TsString::format(xs(36), s.color.text()); break;
        case kLayer: text += TsString::format(xs(37), s.layer); break;
        case kLType: text += TsString::format(xs(38), s.linetype); break;
        case kLWeight: text += TsString::format(xs(39), lineweightText(s.lineweight)); break;
        default: text += xs(40); break;
    }
    tsutPrint(text);
    // In Globally mode the summary appears once, after the first object that exploded. In
    // Individually mode the flag stays 0 and each object gets its own.
    if (s.mode == 1) s.summaryPrinted = 1;
}

void applyOptions(const TsDsName& set, XplodeSettings& s) {
    switch (s.option) {
        case kAll:
            applyColor(set, s);
            applyLayer(set, s);
            applyLinetype(set, s);
            applyLineweight(set, s);
            break;
        case kColor: applyColor(set, s); break;
        case kLayer: applyLayer(set, s); break;
        case kLType: applyLinetype(set, s); break;
        case kLWeight: applyLineweight(set, s); break;
        case kInherit: applyInherit(set, s); break;
        // Explode has no property to apply and only gets its summary.
        default: break;
    }
    printSummary(s);
}

// Explodes one object and gathers what the explosion made into a new set; false when nothing
// usable came of it (the options are skipped then).
bool explodeAndCollect(const TsDsName& object, XplodeSettings& s, TsDsName& made) {
    TsDsName last, first;
    if (tsdbEntLast(last) != TsRt::Normal || tsdbEntNext(nullptr, first) != TsRt::Normal) return false;
    // New entities are appended to the database, so those after the marker are the explosion's.
    // EXPLODE removes the object itself, so when the object is the last entity its predecessor
    // becomes the marker. With A, B, X and X exploded into C and D, the marker is B and the walk
    // finds C and D; with A exploded, the marker is X.
    TsDsName marker = last;
    if (object == last && !(object == first)) {
        TsDsName walk = first, next;
        while (tsdbEntNext(&walk, next) == TsRt::Normal && !(next == object)) walk = next;
        marker = walk;
    }
    // The properties have to be read now, because the object no longer exists after EXPLODE.
    if (s.option == kInherit) {
        Chain data = entityData(object);
        if (data) {
            const TsResbuf* index = group(data.get(), 62);
            const TsResbuf* rgb = group(data.get(), 420);
            const TsString book = textOf(data.get(), 430);
            // An entity without a 62 group is coloured by layer. A colour book name goes before
            // the RGB value, and both go before the index.
            TsCmColor c = index ? TsCmColor::fromIndex(static_cast<int>(index->rint)) : TsCmColor::byLayer();
            if (!book.isEmpty()) tsCmParseColor(book, true, c);
            else if (rgb)
                c = TsCmColor::fromRGB(static_cast<std::uint8_t>(rgb->rint >> 16), static_cast<std::uint8_t>(rgb->rint >> 8),
                                       static_cast<std::uint8_t>(rgb->rint));
            s.inheritedColor = c;
            s.inheritedLayer = textOf(data.get(), 8, u"0");
            s.inheritedLinetype = textOf(data.get(), 6, u"ByLayer");
            const TsResbuf* lw = group(data.get(), 370);
            s.inheritedLineweight = lw ? lw->rint : -1;
        }
    }
    {
        Chain chain(tsedNewCmdRb(TsRtType::Str), &tsutRelRb);
        chain->rstring = u"_.EXPLODE";
        // The object is passed by name, and the empty text after it ends EXPLODE's selection
        // prompt.
        chain->rbnext = tsedNewCmdRb(TsRtType::EntName);
        chain->rbnext->rlname = object;
        chain->rbnext->rbnext = tsedNewCmdRb(TsRtType::Str);
        tsedCmdS(chain.get());
    }
    if (tsedSSAdd(nullptr, nullptr, made) != TsRt::Normal) return false;
    TsDsName newLast;
    int count = 0;
    // A last entity equal to the marker means that nothing was added, so count stays 0.
    if (tsdbEntLast(newLast) == TsRt::Normal && !(newLast == marker)) {
        TsDsName walk = marker, next;
        for (;;) {
            // Running out of entities before newLast means that the walk lost its way; the partial
            // set is dropped, so the caller must not free made after a false result.
            if (tsdbEntNext(&walk, next) != TsRt::Normal) {
                tsedSSFree(made);
                return false;
            }
            tsedSSAdd(&next, &made, made);
            ++count;
            if (next == newLast) break;
            walk = next;
        }
    }
    // An explosion that made nothing leaves nothing to change.
    if (count == 0) {
        tsedSSFree(made);
        return false;
    }
    return true;
}

}  // namespace

void registerXplodeCommands() {
    // A second initialise keeps the library it loaded: two handles would need two frees.
    if (!xplodeResourceHandle()) xplodeResourceHandle() = TsUtResource::loadDll(u"tsxploderes.dll", 0, 0);
    // When the host wants XPLODE as a Lisp function, the commands are not registered here.
    if (!xplodeAsLispFunction()) registerCommandsOfPhase(TsBlockCommandPhase::Xplode);
}

bool xplodeAsLispFunction() {
    if (!gFeatureSwitch) {
        gFeatureSwitch = reinterpret_cast<TsHostFeatureSwitchFn>(
            TsHostApplicationServices::current()->hostFunction(TsHostFunction::FeatureSwitch));
        // A host that offers no switch counts as off, so the ordinary commands are registered.
        if (!gFeatureSwitch) return false;
    }
    TsHostFeatureRecord record{TsHostFeature::XplodeAsLispFunction};
    return gFeatureSwitch(&record);
}

void xplodeCommand() {
    VarRestore echo(u"CMDECHO");
    echo.set(TsVarValue::ofShort(0));
    tsedGraphScr();
    tsutPrint(xs(5));
    XplodeSettings s;
    bool haveSelection = false, haveExplodable = false;
    // Shared exit for the early returns and the normal end. It frees just the sets whose flags are
    // set, so each flag has to be raised as soon as its set needs freeing.
    auto finish = [&] {
        if (haveExplodable) tsedSSFree(s.explodable);
        if (haveSelection) tsedSSFree(s.selection);
        if (s.highlighted) tsedRedraw(&s.current, 4);
        tsutPrint(u"\n");
    };
    if (tsedSSGet(TsString(), nullptr, s.selection) != TsRt::Normal) return finish();
    haveSelection = true;
    if (tsedSSLength(s.selection, s.selectedCount) != TsRt::Normal || s.selectedCount == 0) return finish();
    haveExplodable = filterSelection(s);
    if (!haveExplodable) {
        // finish frees this set only when something explodable was kept, so the rejected one is
        // freed here.
        tsedSSFree(s.explodable);
        return finish();
    }
    if (s.explodableCount > 1) {
        tsedInitGet(0, xs(6) + u" _ Individually Globally");
        TsString keyword;
        const int rc = tsedGetKword(xs(7), keyword);
        if (rc == TsRt::Cancel) return finish();
        // Only Individually changes the mode; Enter and Globally leave the default of 1.
        if (rc == TsRt::Normal && !keyword.isEmpty() && keyword[0] == u'I') s.mode = 0;
    }
    if (s.mode == 1 && !askOptions(s)) return finish();
    for (int i = 0; i < s.explodableCount; ++i) {
        TsDsName object;
        if (tsedSSName(s.explodable, i, object) != TsRt::Normal) continue;
        if (s.mode == 0) {
            s.current = object;
            // The object is highlighted while its options are asked, so the user sees which one is
            // meant, and is drawn normally again before it is exploded.
            tsedRedraw(&object, 3);
            s.highlighted = 1;
            const bool asked = askOptions(s);
            tsedRedraw(&object, 4);
            s.highlighted = 0;
            // Cancelling at one object ends the command; the objects already exploded stay as they
            // are.
            if (!asked) return finish();
        }
        TsDsName made;
        // On false there is no set to free, and neither the options nor the summary apply to this
        // object.
        if (!explodeAndCollect(object, s, made)) continue;
        applyOptions(made, s);
        tsedSSFree(made);
    }
    finish();
}

// Reports Normal however the command ended, so a cancelled run is no error for the Lisp caller.
int xplodeLispFunction() {
    xplodeCommand();
    return TsRt::Normal;
}
