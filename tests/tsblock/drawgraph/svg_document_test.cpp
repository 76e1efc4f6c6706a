/*
 * These tests compare the exact text that the SVG classes write, from single elements, path data
 * and colours up to a whole document. Shapes are collected in groups, optimize() moves shared
 * properties up to the group or a group's properties down to a lone child, and serialize() then
 * writes what is left, skipping empty shapes. Later tests check that foreign names and values
 * cannot break the XML, and that a failed save leaves the old file as it was. Because whole
 * strings are compared, the order of attributes and the blanks between them matter as well.
 */
#include "tsblock/drawgraph/svg_document.h"

#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

using namespace svg;

namespace {

const char* kHeader =
    "<?xml version=\"1.0\" standalone=\"no\" ?>\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";

// Writes one object by itself with default options, without the XML header. Fills, strokes and
// transforms can be read back this way too, as pieces of a tag.
std::string text(const Serializeable& s) {
    std::ostringstream os;
    s.serialize(os, Options());
    return os.str();
}

TEST(SvgDocument, ElementText) {
    struct Case {
        std::shared_ptr<Shape> shape;
        const char* expected;
    };
    auto ellipse = std::make_shared<Ellipse>(50, 60, 20, 10);
    // The three numbers are the angle and the centre of rotation, here the ellipse's own centre.
    // The expected text also fixes the order: geometry, fill, stroke, then transform.
    ellipse->transform.commands.push_back({315, 50, 60});
    ellipse->fill = Fill(Color::none());
    ellipse->stroke = Stroke(2, Color::rgb(255, 16, 0), true);
    auto polyline = std::make_shared<Polyline>(std::vector<Point>{{1, 2}, {3, 4}});
    polyline->attributes.set("layer", "0");
    // Plain attributes are written before shape attributes, whatever their names.
    polyline->shapeAttributes.set("_id", "7");
    Case cases[] = {
        {std::make_shared<Line>(10, 20, 30, 40), "<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"40\" />"},
        {std::make_shared<Line>(-1, 0, 0, -2147483647), "<line x1=\"-1\" y1=\"0\" x2=\"0\" y2=\"-2147483647\" />"},
        {std::make_shared<Circle>(5, 6, 7), "<circle cx=\"5\" cy=\"6\" r=\"7\" />"},
        {polyline, "<polyline points=\"1,2 3,4 \" layer=\"0\" _id=\"7\" />"},
        {ellipse, "<ellipse cx=\"50\" cy=\"60\" rx=\"20\" ry=\"10\" fill=\"none\" stroke-width=\"2\" stroke=\"#ff1000\" "
                  "vector-effect=\"non-scaling-stroke\" transform=\"rotate(315, 50, 60) \" />"},
        // Empty elements write nothing.
        {std::make_shared<Line>(3, 3, 3, 3), ""},
        {std::make_shared<Circle>(5, 6, 0), ""},
        {std::make_shared<Circle>(5, 6, -3), ""},
        {std::make_shared<Ellipse>(5, 6, 0, 0), ""},
        {std::make_shared<Polyline>(std::vector<Point>{{1, 1}}), ""},
        {std::make_shared<Polyline>(std::vector<Point>{{1, 1}, {1, 1}, {1, 1}}), ""},
        {std::make_shared<Path>(), ""},
    };
    // Polylines whose points all coincide count as empty, just like a line with equal ends or a
    // circle with a radius of zero or less.
    for (const auto& c : cases) EXPECT_EQ(text(*c.shape), c.expected);
    // An ellipse flattened to a line is still written.
    EXPECT_EQ(text(Ellipse(1, 2, 3, 0)), "<ellipse cx=\"1\" cy=\"2\" rx=\"3\" ry=\"0\" />");
}

TEST(SvgDocument, PathData) {
    struct Case {
        std::vector<std::shared_ptr<PathCommand>> commands;
        const char* d;  // null: the path is empty
    };
    // These helpers take absolute points. The relative numbers in the expected strings are worked
    // out by the path when it writes itself.
    auto mv = [](int x, int y) { return std::make_shared<MoveTo>(Point{x, y}); };
    auto ln = [](int x, int y) { return std::make_shared<LineTo>(Point{x, y}); };
    auto arc = [](int rx, int ry, int rot, bool l, bool s, int x, int y) {
        return std::make_shared<ArcTo>(rx, ry, rot, l, s, Point{x, y});
    };
    // Commands are written relative to the current point, except when that point is the origin,
    // where the absolute form is used. So a line from (4,4) to (6,7) becomes "l2 3", but one from
    // (0,0) to (5,0) becomes "L5 0". The short forms h and v appear only for relative lines, as in
    // "v5h3".
    Case cases[] = {
        {{mv(60, 50), arc(10, 10, 360, false, false, 50, 40)}, "M60 50a10 10 360 0 0 -10 -10"},
        {{mv(0, 0), ln(5, 0)}, "M0 0L5 0"},
        {{mv(4, 4), ln(4, 9), ln(7, 9)}, "M4 4v5h3"},
        {{mv(4, 4), ln(6, 7)}, "M4 4l2 3"},
        {{mv(4, 4), ln(4, 4), ln(4, 4), ln(6, 4)}, "M4 4h2"},  // null moves are skipped
        {{mv(4, 4), arc(3, 2, 30, true, true, 10, 4)}, "M4 4a3 2 30 1 1 6 0"},
        {{mv(0, 0), arc(3, 2, 0, false, true, 6, 0)}, "M0 0A3 2 0 0 1 6 0"},
        {{mv(3, 3), mv(5, 5), ln(6, 5)}, "M3 3m2 2h1"},
        {{ln(2, 3), ln(0, 0), ln(1, 1)}, "L2 3l-2 -3L1 1"},  // absolute again at the origin
        {{mv(7, 7), ln(7, 7)}, nullptr},
        {{mv(7, 7)}, nullptr},
    };
    for (const auto& c : cases) {
        Path p;
        p.commands = c.commands;
        // A path that only moves, or whose lines end where they start, draws nothing. It has to
        // report itself empty and write no tag.
        if (!c.d) {
            EXPECT_TRUE(p.isEmpty());
            EXPECT_EQ(text(p), "");
            continue;
        }
        EXPECT_FALSE(p.isEmpty());
        EXPECT_EQ(p.data(), c.d);
        EXPECT_EQ(text(p), std::string("<path d=\"") + c.d + "\" />");
    }
    // An arc with a zero radius becomes a line.
    Path p;
    p.moveTo({1, 1});
    p.arcTo(0, 5, 0, false, false, {3, 1});
    // The arc from (1,1) to (3,1) keeps its end point and loses its radii, leaving a horizontal
    // step of 2.
    EXPECT_EQ(p.data(), "M1 1h2");
    // Shape attributes in joined form: the command's own value, then the path's for the others.
    Path j;
    j.moveTo({1, 1});
    j.lineTo({2, 2});
    j.arcTo(1, 1, 0, false, false, {3, 1});
    // Index 1 is the line, since the move is index 0.
    j.commands[1]->attributes.set("_a", "x");
    j.shapeAttributes.set("_a", "p");
    j.shapeAttributes.set("_b", "q");
    // A joined value has one entry per drawing command, and the move has none. For _a the line
    // gives its own "x" and the arc falls back to the path's "p"; for _b neither has its own, so
    // "q" appears twice. Position in the list ties a value to its command.
    EXPECT_EQ(text(j), "<path d=\"M1 1l1 1a1 1 0 0 0 1 -1\" _a=\"x p\" _b=\"q q\" />");
}

TEST(SvgDocument, ColoursAndStrokes) {
    // Black has a short form, while the other colours here are written with two digits per
    // channel, so 1 becomes "01".
    EXPECT_EQ(Color::rgb(0, 0, 0).text(), "#000");
    EXPECT_EQ(Color::rgb(255, 16, 0).text(), "#ff1000");
    EXPECT_EQ(Color::rgb(1, 2, 3).text(), "#010203");
    EXPECT_EQ(Color::none().text(), "none");
    // An unset fill writes nothing and so lets an outer fill apply. Color::none() is a set value
    // and is written as "none".
    EXPECT_EQ(text(Fill()), "");
    EXPECT_EQ(text(Fill(Color::rgb(0, 0, 255))), "fill=\"#0000ff\" ");
    // A width of 1 is the SVG default and is left out. The blank at the end separates this piece
    // from whatever follows in the tag.
    EXPECT_EQ(text(Stroke(1, Color::rgb(0, 0, 0), false)), "stroke=\"#000\" ");
    // A negative width marks the whole stroke as unset, so neither the colour nor the vector
    // effect is written. A width of 0, checked below, is a real value and stays.
    EXPECT_EQ(text(Stroke(-1, Color::rgb(0, 0, 0), true)), "");
    EXPECT_EQ(text(Stroke(3, Color(), false)), "stroke-width=\"3\" ");
    EXPECT_EQ(text(Stroke(0, Color::none(), true)),
              "stroke-width=\"0\" stroke=\"none\" vector-effect=\"non-scaling-stroke\" ");
    Transform t;
    t.commands = {{10, 1, 2}, {-5, 0, 0}};
    EXPECT_EQ(text(t), "transform=\"rotate(10, 1, 2) rotate(-5, 0, 0) \" ");
}

TEST(SvgDocument, OptimisationHoistsAndPushesDown) {
    // A lone child takes its group's stroke and the group is not written.
    Group one;
    one.stroke = Stroke(1, Color::rgb(255, 0, 0), false);
    one.add(Line(0, 0, 5, 5));
    one.optimize(Options());
    EXPECT_EQ(text(one), "<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\" stroke=\"#ff0000\" />");

    // Equal strokes move up; different fills stay.
    Group two;
    Line a(0, 0, 1, 1), b(2, 2, 3, 3);
    // Both lines must carry the same width, colour and scaling flag for the stroke to move up as
    // one.
    a.stroke = b.stroke = Stroke(1, Color::rgb(0, 0, 255), false);
    a.fill = Fill(Color::none());
    b.fill = Fill(Color::rgb(1, 1, 1));
    two.add(a);
    two.add(b);
    two.optimize(Options());
    EXPECT_EQ(text(two), "<g stroke=\"#0000ff\" ><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" fill=\"none\" />"
                         "<line x1=\"2\" y1=\"2\" x2=\"3\" y2=\"3\" fill=\"#010101\" /></g>");

    // Two concentric ellipses with one rotation: the rotation moves to the group.
    Group rot;
    Ellipse e1(50, 50, 10, 5), e2(50, 50, 20, 8);
    // The rotation can only be shared because the angle and the centre agree; the radii do not
    // matter.
    e1.transform.commands = e2.transform.commands = {{30, 50, 50}};
    rot.add(e1);
    rot.add(e2);
    rot.optimize(Options());
    EXPECT_EQ(text(rot), "<g transform=\"rotate(30, 50, 50) \" ><ellipse cx=\"50\" cy=\"50\" rx=\"10\" ry=\"5\" />"
                         "<ellipse cx=\"50\" cy=\"50\" rx=\"20\" ry=\"8\" /></g>");

    // Shared plain attributes move to the group's attributes, underscore ones to its shape attributes.
    Group attrs;
    Circle c1(1, 1, 1), c2(2, 2, 2);
    c1.attributes.set("layer", "A");
    c2.attributes.set("layer", "A");
    // This is set as a plain attribute on purpose: the underscore in the name decides where it
    // goes when it is moved up. The group writes it after "layer", as its shape attributes come
    // last.
    c1.attributes.set("_k", "1");
    c2.attributes.set("_k", "1");
    // Only one of the circles has this attribute, so it stays where it is.
    c2.attributes.set("only", "2");
    attrs.add(c1);
    attrs.add(c2);
    attrs.optimize(Options());
    EXPECT_EQ(text(attrs), "<g layer=\"A\" _k=\"1\" ><circle cx=\"1\" cy=\"1\" r=\"1\" />"
                           "<circle cx=\"2\" cy=\"2\" r=\"2\" only=\"2\" /></g>");

    // A clash of shape attributes keeps the group.
    Group clash;
    clash.shapeAttributes.set("_id", "g");
    // A lone child would normally absorb its group. Here both have an _id, and handing the group's
    // down would lose one of them, so the group marks itself as forced and is written.
    Line l(0, 0, 1, 0);
    l.shapeAttributes.set("_id", "l");
    clash.add(l);
    clash.optimize(Options());
    EXPECT_TRUE(clash.forceGroup);
    EXPECT_EQ(text(clash), "<g _id=\"g\" ><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" _id=\"l\" /></g>");
}

TEST(SvgDocument, DocumentSkeleton) {
    Document empty(220, 220);
    // Even without shapes the root element is written with separate opening and closing tags, and
    // the view box takes the size given to the constructor.
    EXPECT_EQ(empty.text(), std::string(kHeader) +
                                "<svg viewBox=\"0 0 220 220\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" >\n"
                                "</svg>");

    // The block export's root, and a top-level group of two groups of one line each.
    Document doc(220, 100);
    doc.fill = Fill(Color::none());
    doc.stroke = Stroke(1, Color::rgb(0, 0, 0), false);
    doc.attributes.set("maxPoint", "10.000000 5.000000");
    doc.attributes.set("minPoint", "0.000000 0.000000");
    // openGroup() makes the new group the innermost one, and add() puts shapes there.
    auto top = doc.openGroup();
    for (int i = 0; i < 2; ++i) {
        auto g = doc.openGroup();
        doc.add(Line(i, 0, i, 9));
        // If this line were stored, the inner group would have two children and could not give way
        // to its only line.
        doc.add(Line(1, 1, 1, 1));  // empty: never stored
        // Closing takes the group off the stack and returns it, but does not attach it anywhere.
        // The caller optimises it and then adds it to the group that is innermost by then, here
        // top.
        auto closed = doc.closeGroup();
        EXPECT_EQ(closed, g);
        closed->optimize(doc.options());
        doc.add(closed);
    }
    doc.closeGroup()->optimize(doc.options());
    // With the stack empty, add() now reaches the document itself. Adding top before closing it
    // would have put it inside itself.
    doc.add(top);
    EXPECT_EQ(doc.openGroupCount(), 0u);
    doc.optimize(doc.options());
    // The two inner groups are gone, each replaced by its line. The outer one stays with two
    // children though it has no attributes, and the root keeps its fill and stroke.
    EXPECT_EQ(doc.text(), std::string(kHeader) +
                              "<svg viewBox=\"0 0 220 100\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                              "fill=\"none\" stroke=\"#000\" maxPoint=\"10.000000 5.000000\" "
                              "minPoint=\"0.000000 0.000000\" >\n"
                              "<g ><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"9\" /><line x1=\"1\" y1=\"0\" x2=\"1\" y2=\"9\" />"
                              "</g></svg>");
}

TEST(SvgDocument, TextFromADrawingCannotBreakTheFile) {
    struct NameCase {
        const char* name;
        // A name must start with a letter or an underscore, beyond ASCII too if it is valid UTF-8.
        // Colons are refused, and so are names that begin with "xml" in either case.
        bool valid;
    } names[] = {
        {"layer", true}, {"_id", true}, {"data-x.1", true}, {"\xc3\xa9t\xc3\xa9", true},
        {"", false}, {"1abc", false}, {"a b", false}, {"a\"b", false}, {"a=b", false}, {"a>", false},
        {"xlink:href", false}, {"xmlns", false}, {"XMLfoo", false}, {"-a", false}, {"\xff\xfe", false},
    };
    for (const auto& n : names) {
        CustomAttributes a;
        // A refused name is reported through the return value and leaves the set unchanged.
        EXPECT_EQ(a.set(n.name, "v"), n.valid) << n.name;
        EXPECT_EQ(a.size(), n.valid ? 1u : 0u);
    }
    // Tabs and line breaks become character references, because an XML reader turns literal ones
    // inside an attribute into blanks.
    EXPECT_EQ(escapeAttributeValue("a<b>&\"c\"\t\n\r"), "a&lt;b&gt;&amp;&quot;c&quot;&#9;&#10;&#13;");
    // The control character 0x01 and the cut-off lead byte 0xC3 cannot stand in XML text. Each
    // becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(escapeAttributeValue(std::string("x\x01y\xc3", 4)), "x\xef\xbf\xbdy\xef\xbf\xbd");
    EXPECT_EQ(escapeAttributeValue("12.500000 -3.000000"), "12.500000 -3.000000");  // numbers unchanged

    Line l(0, 0, 1, 1);
    l.attributes.set("name", "</svg><script>\"");
    l.attributes.set("x1", "99");  // the element's own attribute is written once, its own value kept
    // Two attributes of one name would make the XML malformed, so the geometry's x1 wins and the
    // added "99" is dropped at writing.
    EXPECT_EQ(text(l), "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" name=\"&lt;/svg&gt;&lt;script&gt;&quot;\" />");
}

TEST(SvgDocument, SaveToFileWritesWholeOrNothing) {
    Document doc(10, 10);
    doc.add(Line(0, 0, 5, 5));
    std::string folder = tsTestMakeFolder("svgsave");
    std::string path = folder + "/out.svg";
    // Widening byte by byte is only right for an ASCII path.
    const std::wstring wpath(path.begin(), path.end());
    ASSERT_TRUE(doc.saveToFile(wpath));
    EXPECT_EQ(tsTestReadFile(path), doc.text());
    // Replaced when written again.
    Document small(1, 1);
    ASSERT_TRUE(small.saveToFile(wpath));
    // The second document is shorter, so a leftover tail of the first would show here.
    EXPECT_EQ(tsTestReadFile(path), small.text());

    EXPECT_FALSE(doc.saveToFile(L""));
    std::string missing = folder + "/no/such/folder/out.svg";
    EXPECT_FALSE(doc.saveToFile(std::wstring(missing.begin(), missing.end())));
    EXPECT_FALSE(doc.saveToFile(L"/dev/full"));  // a device is no file to replace
    // A disk that fills up half way, a failed sync or rename: false, the old file whole, and no
    // temporary left beside it; a new file is not made at all.
    const std::string fresh = folder + "/fresh.svg";
    for (TsPalWriteStage stage : {TsPalWriteStage::Write, TsPalWriteStage::Sync, TsPalWriteStage::Rename}) {
        // Each stage is tried on a file that exists and on one that does not, as the two leave
        // different things behind when they fail.
        for (const std::string& target : {path, fresh}) {
            tsPalInjectWriteFault(stage, ENOSPC, 1, stage == TsPalWriteStage::Write ? 20 : 0);
            EXPECT_FALSE(doc.saveToFile(std::wstring(target.begin(), target.end())));
            // The fault is taken away before the checks, so that it cannot affect them or the next
            // round.
            tsPalClearWriteFaults();
        }
        EXPECT_EQ(tsTestReadFile(path), small.text());
        EXPECT_FALSE(tsPalExists(TsString(fresh)));
        // The only entry allowed in the folder is out.svg; a temporary file left behind would make
        // it two.
        EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 1u);
    }
    // A read-only file stays; a link is written through to its target.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Renaming over a file needs write permission on the folder, not on the file, so the refusal
    // has to come from looking at the target itself.
    EXPECT_FALSE(doc.saveToFile(wpath));
    EXPECT_EQ(tsTestReadFile(path), small.text());
    // Write permission is needed again, because the link below leads to this same file.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::string link = folder + "/link.svg";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(doc.saveToFile(std::wstring(link.begin(), link.end())));
    // A plain rename onto the link's name would replace the link by a file, and its target would
    // keep the old text.
    EXPECT_TRUE(tsPalIsSymlink(TsString(link)));
    EXPECT_EQ(tsTestReadFile(path), doc.text());
    // A wide path with characters beyond ASCII is written as UTF-8.
    std::wstring wide = std::wstring(folder.begin(), folder.end()) + L"/\u00e9t\u00e9.svg";
    ASSERT_TRUE(doc.saveToFile(wide));
    EXPECT_EQ(tsTestReadFile(folder + "/\xc3\xa9t\xc3\xa9.svg"), doc.text());
}

}  // namespace
