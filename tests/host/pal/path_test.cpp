// The host's path class: parse a folder, append components, take the full path.

#include "host/pal/fs.h"
#include "host/pal/path.h"

#include <gtest/gtest.h>

TEST(PalPath, ParseAppendFullPath) {
    struct Case {
        TsString folder, component;
        bool parsed, appended;
        std::string full;
    };
    // The result for rel is worked out at run time because it depends on the working directory.
    // The length of 4 keeps the zero inside the folder text, which parse() refuses.
    const Case cases[] = {
        {u"/home/u", u"BlockIndexCache", true, true, "/home/u/BlockIndexCache"},
        {u"/home/u/", u"BlockIndexCache", true, true, "/home/u/BlockIndexCache"},
        {u"/home/./u/../v", u"x", true, true, "/home/v/x"},
        {u"rel", u"x", true, true, (tsPalAbsolutePath(u"rel") + u"/x").toUtf8()},
        {u"", u"x", false, false, ""},
        {TsString(u"/a\0b", 4), u"x", false, false, ""},
        {u"/home/u", u"", true, false, "/home/u"},
        {u"/home/u", u"a/b", true, false, "/home/u"},
        {u"/home/u", u"a\\b", true, false, "/home/u"},
    };
    for (const Case& c : cases) {
        // A new path for each row: after a refused parse() it is still empty, and append() must
        // refuse too.
        TsPalPath p;
        EXPECT_EQ(p.parse(c.folder), c.parsed) << c.folder.toUtf8();
        // A component is one non-empty name. A refused one leaves the parsed folder as it was.
        EXPECT_EQ(p.append(c.component), c.appended) << c.folder.toUtf8() << " + " << c.component.toUtf8();
        EXPECT_EQ(p.fullPath().toUtf8(), c.full) << c.folder.toUtf8();
    }
}
