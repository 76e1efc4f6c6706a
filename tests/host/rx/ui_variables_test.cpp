// The variables of the host's user interface: its language from LANG and the tooltip switch.

#include "host/base/resultcodes.h"
#include "host/ed/shell.h"
#include "host/pal/env.h"
#include "host/rx/dynlinker.h"
#include "host/rx/sysvar.h"

#include <gtest/gtest.h>

// The locale is the part of LANG before '.' or '@' with '_' turned into '-', so
// pt_BR.ISO-8859-1@euro gives pt-BR. An unset or empty LANG, C, POSIX and text that does not form
// a language tag, such as "../x", give en-US.
TEST(UiVariables, TheLanguageComesFromLang) {
    tsHostShell().startup(TsHostRole::Shell);
    const struct {
        const char16_t* lang;  // null: not set
        const char16_t* locale;
    } rows[] = {
        {u"de_DE.UTF-8", u"de-DE"}, {u"fr_CA", u"fr-CA"},   {u"pt_BR.ISO-8859-1@euro", u"pt-BR"},
        {u"ja", u"ja"},             {nullptr, u"en-US"},    {u"", u"en-US"},
        {u"C", u"en-US"},           {u"C.UTF-8", u"en-US"}, {u"POSIX", u"en-US"},
        {u"de DE", u"en-US"},       {u"../x", u"en-US"},
    };
    // LANG changes after startup, so each row also shows that the variable follows the environment
    // at the time it is read.
    for (const auto& r : rows) {
        if (r.lang) tsPalSetEnv(u"LANG", r.lang);
        else tsPalUnsetEnv(u"LANG");
        TsVarValue v;
        ASSERT_EQ(tsedGetVar(u"*UILOCALE", v), TsRt::Normal);
        EXPECT_EQ(v.text, TsString(r.locale)) << TsString(r.lang ? r.lang : u"(unset)");
    }
    // The host's own: no one sets it.
    EXPECT_EQ(tsedSetVar(u"*UILOCALE", TsVarValue::ofString(u"it-IT")), TsRt::Error);
    // LANG still holds "../x" from the last row, so en-US here means that the refused it-IT left
    // no trace.
    TsVarValue v;
    tsedGetVar(u"*uilocale", v);
    EXPECT_EQ(v.text, TsString(u"en-US"));
}

TEST(UiVariables, TooltipsAreASwitchOnByDefault) {
    tsHostShell().startup(TsHostRole::Shell);
    TsRxVariablesDictionary* d = TsRxVariablesDictionary::get();
    ASSERT_NE(d, nullptr);
    // The fallback passed is the opposite of the expected result, so a missing variable could not
    // pass as a switch that is on. The reads below do the same.
    EXPECT_TRUE(d->getBool(u"TOOLTIPS", false));
    ASSERT_EQ(tsedSetVar(u"TOOLTIPS", TsVarValue::ofShort(0)), TsRt::Normal);
    EXPECT_FALSE(d->getBool(u"TOOLTIPS", true));
    // Any nonzero number counts as on, negative ones included.
    ASSERT_EQ(tsedSetVar(u"TOOLTIPS", TsVarValue::ofShort(-3)), TsRt::Normal);
    EXPECT_TRUE(d->getBool(u"TOOLTIPS", false));
    // Unknown or not a number: the default.
    EXPECT_TRUE(d->getBool(u"NOSUCHVARIABLE", true));
    EXPECT_FALSE(d->getBool(u"CLAYER", false));
}

TEST(DynamicLinker, AHiddenModuleFileIsNotFound) {
    tsHostShell().startup(TsHostRole::Shell);
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    linker->addSearchPath(TsString(TS_BIN_DIR));
    // Hiding works by file name without regard to case, and makes the load fail although the
    // search path has been added.
    linker->setModuleFileHidden(u"ATTEDIT.pmx", true);
    EXPECT_FALSE(tsrxLoadModule(u"attedit.pmx", false));
    EXPECT_FALSE(linker->isModuleLoaded(u"attedit.pmx"));
    linker->setModuleFileHidden(u"attedit.PMX", false);
    EXPECT_TRUE(tsrxLoadModule(u"attedit.pmx", false));
    // The linker is shared, so the module is unloaded again for whatever runs next.
    EXPECT_TRUE(linker->unloadModule(u"attedit.pmx"));
}
