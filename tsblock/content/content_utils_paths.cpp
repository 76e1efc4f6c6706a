// Content utilities: names, paths, file types and a few state queries.

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/symutil.h"
#include "host/pal/filesource.h"
#include "host/pal/platform.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_record_reader.h"
#include "tsblock/content/content_utils.h"

#include <cwctype>

namespace {

// Turns typed text and system variable values into block names and file paths, and answers short
// queries about paths, blocks and the block editor. File types are judged from the text of a path
// alone, without opening the file. The getBlockNavigateFile and reformatPathStr methods share one
// trimming step, and the former then searches through FindFile. No state is kept here, so a query
// asks the host again on each call. Failure shows as an empty text, false or a default value, not
// as an error code.
bool isSpace(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// White space from both ends, then double quotes from both ends.
TsString trimBlanksAndQuotes(const TsString& text) {
    // The range [b, e) only shrinks and each loop stops at b == e, so a text of nothing but blanks
    // or quotes gives an empty result. Blanks go first so that quotes inside them are reached;
    // blanks inside the quotes stay, and "  \" a \"" without its outer parts is still " a ".
    size_t b = 0, e = text.length();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    while (b < e && text[b] == u'"') ++b;
    while (e > b && text[e - 1] == u'"') --e;
    return text.mid(b, e - b);
}

// The last four characters (the whole text when shorter) compared ignoring case.
bool endsWithType(const TsString& path, const char16_t* ext) {
    // The dot is part of the comparison: "door.DWG" gives ".DWG" and matches, while the three
    // characters "dwg" do not. The ext argument must therefore be four characters long, dot
    // included.
    TsString tail = path.length() > 4 ? path.right(4) : path;
    return tail.equalsNoCase(ext);
}

bool endsWithDrawingExtension(const TsString& text) { return endsWithType(text, u".dwg") || endsWithType(text, u".dxf"); }

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

void TsContentUtils::GetBlockNameFromPathName(TsString path, TsString& name) {
    TsString derived = TsDbSymbolUtilities::blockNameFromInsertPathName(path);
    if (derived.isEmpty()) {
        name.clear();
        return;
    }
    // Runs on the local copy, which it may change in place, so name receives the text only after
    // this step. An empty derived name has already returned and is never passed here.
    TsDbSymbolUtilities::preValidateSymbolName(derived, true);
    name = derived;
}

// The leading :: is needed: inside the class the plain name finds this method itself, and the call
// would recurse without end.
TsString TsContentUtils::trimBlanksAndQuotes(const TsString& text) { return ::trimBlanksAndQuotes(text); }

namespace PAL = Morvane::Tessaro::PAL;

TsString TsContentUtils::getSecureTranslatedPath(const TsString& path) {
    return path.isEmpty() ? TsString() : PAL::FileSystem::getSecureTranslatedPath(path);
}

TsString TsContentUtils::getTranslatedPath(const TsString& path) {
    return path.isEmpty() ? TsString() : PAL::FileSystem::getTranslatedPath(path);
}

// Unlike the two methods above, this one hands an empty path on to the platform call.
TsString TsContentUtils::convertToSecureTranslatedPath(const TsString& path) {
    return PAL::FileSystem::convertToSecureTranslatedPath(path);
}

TsString TsContentUtils::getAbsolutePath(const TsString& path) {
    if (path.isEmpty()) return TsString();
    TsString full;
    // The result is not checked here, so the caller gets whatever full holds after the call; the
    // overload below returns an empty text when the call fails.
    PAL::FileSystem::getFullPath(path, full);
    return full;
}

TsString TsContentUtils::getAbsolutePath(const TsString& technologyUtilized, const TsString& subscriptionType,
                                         const TsString& providerIdentifier, const TsString& relativePath) {
    TsPalFileSourceInfo source;
    source.storageTechnology = technologyUtilized;
    source.subscriptionType = subscriptionType;
    source.providerId = providerIdentifier;
    source.relativePath = relativePath;
    TsString full;
    return PAL::FileSystem::getFullPath(source, full) ? full : TsString();
}

bool TsContentUtils::FindFile(const char16_t* fileName, TsString& found) {
    // Cleared before anything is read, so a caller never sees an old path after a failure. For the
    // same reason fileName must not point into the text passed as found.
    found.clear();
    if (!fileName) return false;
    TsString path;
    // The found path must fit the 260 characters of a path buffer, its terminator included.
    if (tsedFindFile(TsString(fileName), path) != TsRt::Normal || path.length() >= 260) return false;
    found = path;
    return true;
}

bool TsContentUtils::FindFile(const char16_t* fileName) {
    TsString found;
    return FindFile(fileName, found);
}

bool TsContentUtils::reformatPathStr(TsString& text) {
    if (text.isEmpty()) return false;
    // Quick way out for plain block names: without a colon, dot or separator the text cannot be a
    // path, and it is returned untouched.
    if (text.findFirstOf(u":.\\/") == TsString::npos) return false;
    // From here on the caller's text stays trimmed even when the answer is false.
    text = trimBlanksAndQuotes(text);
    // A colon alone settles it, and the loop below is then skipped.
    bool path = text.find(u':') != TsString::npos;
    for (size_t i = 0; !path && i < text.length(); ++i) {
        if (!isSeparator(text[i])) continue;
        // "\U+" and "\M+" begin character escapes, not folders.
        if (text[i] == u'\\') {
            // With "\U+00B5" the only backslash starts an escape, so the text is no path. In
            // "C:\blocks\door" the colon decides, and the text becomes "C:\blocks\door.dwg".
            TsString three = text.mid(i, 3);
            if (three.equalsNoCase(u"\\u+") || three.equalsNoCase(u"\\m+")) continue;
        }
        path = true;
    }
    if (!path) path = endsWithDrawingExtension(text);
    if (!path) return false;
    if (!endsWithDrawingExtension(text)) text += u".dwg";
    return true;
}

void TsContentUtils::getINSNAMEInfo(TsString& name, bool& exploded) {
    TsVarValue v;
    name = tsedGetVar(u"INSNAME", v) == TsRt::Normal && v.isString() ? v.text : TsString();
    // The exploded flag is only ever set to true here, so the caller must give it a starting
    // value. "*DOOR" becomes "DOOR", while a lone "*" keeps its asterisk.
    if (!name.isEmpty() && name[0] == u'*') {
        exploded = true;
        if (name.length() > 1) name = name.mid(1);
    }
}

bool TsContentUtils::isInsertDrawing(const TsString& text) {
    if (text.findFirstOf(u".\\/") == TsString::npos) return false;
    size_t sep = text.findLastOf(u"\\/");
    // Only the last component is examined, so a dot in a folder name does not count:
    // "C:\lib.dwg\door" is no drawing, "door.dwg" is.
    TsString file = sep == TsString::npos ? text : text.mid(sep + 1);
    size_t dot = file.rfind(u'.');
    if (dot == TsString::npos) return false;
    TsString ext = file.mid(dot + 1);
    return ext.equalsNoCase(u"DXF") || ext.equalsNoCase(u"DWG");
}

bool TsContentUtils::validateBlockName(const char16_t* name) {
    return name && TsDbSymbolUtilities::validateSymbolName(TsString(name), true, false, true) == Tsro::eOk;
}

TsString TsContentUtils::getBlockNavigateFile() {
    TsVarValue v;
    TsString value = tsedGetVar(u"BLOCKNAVIGATE", v) == TsRt::Normal && v.isString() ? v.text : TsString();
    value = trimBlanksAndQuotes(value);
    // A single dot is passed back as it stands and is not looked up as a file.
    if (value == u".") return value;
    TsString found;
    if (FindFile(value.c_str(), found)) return found;
    // A value that the search cannot find is still returned, trimmed, so a non-empty result does
    // not prove that the file exists.
    return value;
}

bool TsContentUtils::isDwg(const TsString& path) { return endsWithType(path, u".dwg"); }
bool TsContentUtils::isDws(const TsString& path) { return endsWithType(path, u".dws"); }
bool TsContentUtils::isDwt(const TsString& path) { return endsWithType(path, u".dwt"); }
bool TsContentUtils::isDxf(const TsString& path) { return endsWithType(path, u".dxf"); }

bool TsContentUtils::isAutoSaveFile(const TsString& path) { return endsWithType(path, u".sv$"); }

bool TsContentUtils::isDwgOrDxf(const TsString& path) {
    TsString tail = (path.length() > 4 ? path.right(4) : path).toLower();
    return tail == u".dwg" || tail == u".dxf";
}

bool TsContentUtils::isDocNamed(const TsString& path) {
    TsApDocument* doc = tsDocManagerPtr()->documentOfFile(path);
    return doc && !doc->isUnnamed();
}

bool TsContentUtils::isInBEdit() {
    TsVarValue v;
    return tsedGetVar(u"BLOCKEDITOR", v) == TsRt::Normal && v.integer != 0;
}

bool TsContentUtils::isInBEdit(TsDbObjectId blockId) {
    if (!isInBEdit()) return false;
    TsAuthEnvironServices* editor = TsAuthEnvironServices::getHost();
    // The null test matters: a null id could otherwise equal the editor's answer when that is null
    // too.
    return editor && !blockId.isNull() && editor->blockBeingEdited() == blockId;
}

bool TsContentUtils::isValidBTRToTrackRecent(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, true);
    if (!btr) return false;
    // A record that belongs to a layout, an external reference or overlay, another drawing's
    // dependents, or that is anonymous, is kept out of the recent list.
    return !btr->isDependent() && !btr->isAnonymous() && !btr->isLayout() && !btr->isFromExternalReference() &&
           !btr->isFromOverlayReference();
}

int TsContentUtils::getBlockMRUListCount() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    // 50 serves both when there is no dictionary and as the default passed to it.
    return dict ? dict->getInt16(u"BLOCKMRULIST", 50) : 50;
}
