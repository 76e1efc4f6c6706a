// The host's standard system variables and their defaults. Variables whose value lives in a
// drawing are bound to the working database by the database layer.

#include "host/rx/sysvar.h"

#include "host/pal/env.h"

namespace {

// The user interface's language as a language tag, from LANG: "de_DE.UTF-8" gives "de-DE";
// no setting, "C", "POSIX" or a text that is no locale name gives "en-US".
TsString uiLocaleFromEnvironment() {
    const TsString fallback(u"en-US");
    TsString lang = tsPalGetEnv(u"LANG");
    lang = lang.left(lang.findFirstOf(u".@"));
    if (lang.isEmpty() || lang == u"C" || lang == u"POSIX") return fallback;
    for (char16_t& c : lang.str()) {
        if (c == u'_') c = u'-';
        else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return fallback;
    }
    return lang;
}

}  // namespace

void tsHostRegisterStandardVariables(TsRxVariablesDictionary& d) {
    using V = TsVarValue;
    // Editor and command behaviour.
    d.addVariable(u"CMDECHO", V::ofShort(1));
    d.addVariable(u"EXPERT", V::ofShort(0));
    d.addVariable(u"FILEDIA", V::ofShort(1));
    d.addVariable(u"DYNMODE", V::ofShort(3));
    d.addVariable(u"PICKFIRST", V::ofShort(1));
    d.addVariable(u"ATTREQ", V::ofShort(1));
    d.addVariable(u"ATTDIA", V::ofShort(0));
    d.addVariable(u"LASTPOINT", V::ofPoint(0, 0, 0));
    d.addVariable(u"COLORTHEME", V::ofShort(0));
    d.addVariable(u"TOOLTIPS", V::ofShort(1));
    d.addVariable(u"*UILOCALE", V::ofString(u"en-US"), true)->bind([] { return V::ofString(uiLocaleFromEnvironment()); },
                                                                 [](const V&) { return false; });
    d.addVariable(u"ONLINEUSERID", V::ofString(TsString()));
    d.addVariable(u"TRACEMODE", V::ofShort(0));
    d.addVariable(u"ERRNO", V::ofShort(0));
    d.addVariable(u"ANGDIR", V::ofShort(0));
    d.addVariable(u"STARTUPTODAY", V::ofShort(0));
    // Drawing state.
    d.addVariable(u"INSUNITS", V::ofShort(0));
    d.addVariable(u"CLAYER", V::ofString(u"0"));
    d.addVariable(u"CELTYPE", V::ofString(u"ByLayer"));
    d.addVariable(u"CELWEIGHT", V::ofShort(-1));
    d.addVariable(u"TILEMODE", V::ofShort(1));
    d.addVariable(u"CVPORT", V::ofShort(2));
    d.addVariable(u"INSNAME", V::ofString(TsString()));
    d.addVariable(u"BLOCKEDITOR", V::ofShort(0), true);
    d.addVariable(u"CANNOSCALE", V::ofString(u"1:1"));
    // Units of a source or target drawing whose INSUNITS is 0, when content travels between them.
    d.addVariable(u"INSUNITSDEFSOURCE", V::ofShort(1));
    d.addVariable(u"INSUNITSDEFTARGET", V::ofShort(1));
    // The blocks palette.
    d.addVariable(u"BLOCKNAVIGATE", V::ofString(TsString()));
    d.addVariable(u"BLOCKMRULIST", V::ofShort(50));
    d.addVariable(u"BLOCKSYNCFOLDER", V::ofString(TsString()));
    d.addVariable(u"BLOCKSRECENTFOLDER", V::ofString(TsString()));
    d.addVariable(u"BLOCKREDEFINEMODE", V::ofShort(1));
    d.addVariable(u"BLOCKINDEXINGLOCAL", V::ofShort(0));
    d.addVariable(u"BLOCKSUGGESTIONTHRESHOLD", V::ofReal(0.5));
    d.addVariable(u"BLOCKSUGGESTIONRESULTSCOUNT", V::ofShort(10));
    d.addVariable(u"BLOCKSUGGESTIONMETHOD", V::ofShort(0));
    d.addVariable(u"BLOCKEXTRACTORVERSION", V::ofString(u"1.0"));
    d.addVariable(u"BLOCKSUGGESTIONMLVERSION", V::ofString(u"1.0"));
    d.addVariable(u"*CACHEMAXBLOCKSIDEDB", V::ofShort(10));
    d.addVariable(u"*PALISADE_PREVIEWGENMETHOD", V::ofShort(2));
    d.addVariable(u"*PALISADE_USELOCALSERVER", V::ofShort(1));
    d.addVariable(u"*GLINTPREVIEWBGCOLOR", V::ofString(u"RGB:255,255,255"));
}
