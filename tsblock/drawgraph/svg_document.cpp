/*
 * Builds a tree of shapes and groups and writes it out as SVG text, with escaping and number
 * formatting done here. Each element is written through its own TagWriter, which keeps the first
 * value given for a name, so the order of the write calls decides which setting wins. Groups hoist
 * settings their children share or hand their own to a lone child; this has to happen before
 * serialization, because a lone child is written without its group's tag. The document keeps a
 * stack of open groups that receive added shapes, and a closed group becomes part of the output
 * only once it is added back.
 */
#include "tsblock/drawgraph/svg_document.h"

#include "host/base/tsstring.h"
#include "host/pal/fs.h"

#include <charconv>
#include <sstream>

namespace svg {

namespace {

bool isNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Leaves out most control characters, the surrogates, U+FFFE and U+FFFF, which XML 1.0 cannot hold
// even as character references.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void writeInt(std::ostream& os, std::int64_t v) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room and its error code needs no test. It also ignores the stream's locale, which could
    // otherwise insert digit grouping.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    os.write(buf, r.ptr - buf);
}

void appendInt(std::string& s, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

const char* hexDigits = "0123456789abcdef";

}  // namespace

bool isValidAttributeName(std::string_view name) {
    if (name.empty()) return false;
    // Setting bit 0x20 folds ASCII letters to lower case, so "XmLid" is refused while "xm" passes
    // on to the character checks.
    if (name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l')
        return false;
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        // Decoding moves i past the character, which is what ends the loop.
        char32_t c = tsNextUtf8CodePoint(name, i);
        if (c == kTsBadCodePoint || !(first ? isNameStart(c) : isNameChar(c))) return false;
        first = false;
    }
    return true;
}

std::string escapeAttributeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        char32_t c = tsNextUtf8CodePoint(value, i);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Tab and line breaks go out as references because an XML parser turns the raw characters
        // in an attribute value into spaces.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            tsAppendUtf8(out, c != kTsBadCodePoint && isXmlChar(c) ? c : 0xFFFD);
        }
    }
    return out;
}

// ---- tag writer ----

bool TagWriter::written(std::string_view name) const {
    for (auto n : m_names)
        if (n == name) return true;
    return false;
}

// The first value written for a name wins and later ones are dropped silently, since a repeated
// attribute would make the XML malformed.
void TagWriter::attribute(std::string_view name, std::string_view value) {
    if (written(name)) return;
    // Only a view is kept, so the name's characters must stay alive and unmoved for as long as
    // this writer is in use.
    m_names.push_back(name);
    raw(name);
    raw("=\"");
    // Plain ASCII text is written without a copy. Bytes from 0x80 up take the escaping route too,
    // because that is where broken UTF-8 is found and replaced.
    bool plain = true;
    for (char ch : value)
        if (ch == '&' || ch == '<' || ch == '>' || ch == '"' || static_cast<unsigned char>(ch) < 0x20 ||
            static_cast<unsigned char>(ch) >= 0x80) {
            plain = false;
            break;
        }
    if (plain) raw(value);
    else raw(escapeAttributeValue(value));
    // The trailing space separates this attribute from the next, so callers add no separators.
    raw("\" ");
}

void TagWriter::attribute(std::string_view name, std::int32_t value) {
    if (written(name)) return;
    m_names.push_back(name);
    raw(name);
    raw("=\"");
    writeInt(m_os, value);
    raw("\" ");
}

// ---- colour, fill, stroke, transform, attributes ----

Color Color::none() {
    Color c;
    c.m_inherit = false;
    c.m_none = true;
    return c;
}

Color Color::rgb(std::int32_t red, std::int32_t green, std::int32_t blue) {
    Color c;
    c.m_inherit = false;
    c.m_red = red;
    c.m_green = green;
    c.m_blue = blue;
    return c;
}

// An inherit color has zero components and would come out as "#000", so Fill::write and
// Stroke::write test isInherit() before calling this.
std::string Color::text() const {
    if (m_none) return "none";
    if (m_red == 0 && m_green == 0 && m_blue == 0) return "#000";
    std::string s = "#";
    for (std::int32_t v : {m_red, m_green, m_blue}) {
        // Clamped here and not in rgb(), so red(), green() and blue() still return what was given.
        // A component of 300 is written as ff, and 18 as 12 (18 >> 4 is 1, 18 & 15 is 2).
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        s += hexDigits[v >> 4];
        s += hexDigits[v & 0xF];
    }
    return s;
}

void Color::serialize(std::ostream& os, const Options&) const {
    std::string t = text();
    os.write(t.data(), static_cast<std::streamsize>(t.size()));
}

bool Color::operator==(const Color& o) const {
    if (m_inherit != o.m_inherit) return false;
    if (m_inherit) return true;
    if (m_none != o.m_none) return false;
    // Two "none" colors are equal whatever their components hold.
    return m_none || (m_red == o.m_red && m_green == o.m_green && m_blue == o.m_blue);
}

void Fill::write(TagWriter& w) const {
    if (!color.isInherit()) w.attribute("fill", color.text());
}

void Fill::serialize(std::ostream& os, const Options&) const {
    TagWriter w(os);
    write(w);
}

void Stroke::write(TagWriter& w) const {
    // A negative width suppresses the color and the vector effect as well, not just the width.
    if (width < 0) return;
    // 1 is SVG's initial value for stroke-width and is left out.
    if (width != 1) w.attribute("stroke-width", width);
    if (!color.isInherit()) w.attribute("stroke", color.text());
    if (nonScaling) w.attribute("vector-effect", "non-scaling-stroke");
}

void Stroke::serialize(std::ostream& os, const Options&) const {
    TagWriter w(os);
    write(w);
}

void Transform::write(TagWriter& w) const {
    if (commands.empty()) return;
    std::string v;
    // Vector order is kept because it matters: SVG applies the rightmost rotation to the
    // coordinates first.
    for (const auto& c : commands) {
        v += "rotate(";
        appendInt(v, c.angle);
        v += ", ";
        appendInt(v, c.cx);
        v += ", ";
        appendInt(v, c.cy);
        v += ") ";
    }
    w.attribute("transform", v);
}

void Transform::serialize(std::ostream& os, const Options&) const {
    TagWriter w(os);
    write(w);
}

bool CustomAttributes::set(const std::string& name, const std::string& value) {
    if (!isValidAttributeName(name)) return false;
    for (auto& e : m_entries)
        if (e.first == name) {
            e.second = value;
            return true;
        }
    m_entries.emplace_back(name, value);
    return true;
}

// The result points into the entry list, so it must not be used after a later set, erase or clear.
const std::string* CustomAttributes::find(std::string_view name) const {
    for (const auto& e : m_entries)
        if (e.first == name) return &e.second;
    return nullptr;
}

bool CustomAttributes::erase(std::string_view name) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->first == name) {
            m_entries.erase(it);
            return true;
        }
    return false;
}

void CustomAttributes::write(TagWriter& w) const {
    for (const auto& e : m_entries) w.attribute(e.first, e.second);
}

void CustomAttributes::serialize(std::ostream& os, const Options&) const {
    TagWriter w(os);
    write(w);
}

// With names unique and the sizes equal, looking up this side's entries in the other is enough; no
// second pass is needed.
bool CustomAttributes::operator==(const CustomAttributes& o) const {
    if (m_entries.size() != o.m_entries.size()) return false;
    for (const auto& e : m_entries) {
        const std::string* v = o.find(e.first);
        if (!v || *v != e.second) return false;
    }
    return true;
}

// ---- shapes ----

bool Shape::isEqual(const Shape& o) const {
    // The kind names are compared as text, since comparing the char pointers would compare
    // addresses. Coordinates take no part in the result.
    return std::string_view(kindName()) == o.kindName() && fill == o.fill && stroke == o.stroke &&
           transform == o.transform && attributes == o.attributes && shapeAttributes == o.shapeAttributes;
}

// This order sets precedence within the tag: a free attribute named "fill" is dropped when the
// fill has a color, but written when the fill is inherited.
void Shape::writeSettings(TagWriter& w, bool withShapeAttributes) const {
    fill.write(w);
    stroke.write(w);
    transform.write(w);
    attributes.write(w);
    if (withShapeAttributes) shapeAttributes.write(w);
}

void Shape::writeElement(std::ostream& os, const char* tag) const {
    if (isEmpty()) return;
    TagWriter w(os);
    w.raw("<");
    w.raw(tag);
    w.raw(" ");
    // Geometry goes first, so a free attribute named like a coordinate, such as "x1" on a line,
    // cannot replace it.
    ownAttributes(w);
    writeSettings(w);
    w.raw("/>");
}

void Line::ownAttributes(TagWriter& w) const {
    w.attribute("x1", x1);
    w.attribute("y1", y1);
    w.attribute("x2", x2);
    w.attribute("y2", y2);
}
void Line::serialize(std::ostream& os, const Options&) const { writeElement(os, "line"); }

void Circle::ownAttributes(TagWriter& w) const {
    w.attribute("cx", cx);
    w.attribute("cy", cy);
    w.attribute("r", r);
}
void Circle::serialize(std::ostream& os, const Options&) const { writeElement(os, "circle"); }

void Ellipse::ownAttributes(TagWriter& w) const {
    w.attribute("cx", cx);
    w.attribute("cy", cy);
    w.attribute("rx", rx);
    w.attribute("ry", ry);
}
void Ellipse::serialize(std::ostream& os, const Options&) const { writeElement(os, "ellipse"); }

// Repeated points count as nothing drawn: (5,5) (5,5) is empty, while (5,5) (5,6) is not.
bool Polyline::isEmpty() const {
    if (points.size() < 2) return true;
    for (const auto& p : points)
        if (!(p == points[0])) return false;
    return true;
}

void Polyline::ownAttributes(TagWriter& w) const {
    std::string v;
    // Eight characters a point is only a starting guess; the string grows when coordinates are
    // longer.
    v.reserve(points.size() * 8);
    for (const auto& p : points) {
        appendInt(v, p.x);
        v += ',';
        appendInt(v, p.y);
        v += ' ';
    }
    w.attribute("points", v);
}
void Polyline::serialize(std::ostream& os, const Options&) const { writeElement(os, "polyline"); }

// ---- path ----

void Path::moveTo(Point p) { commands.push_back(std::make_shared<MoveTo>(p)); }
void Path::lineTo(Point p) { commands.push_back(std::make_shared<LineTo>(p)); }

// SVG draws an arc with a zero radius as a straight line, so a LineTo is stored. Code that looks
// at the last command afterwards cannot assume it is an ArcTo.
void Path::arcTo(std::int32_t rx, std::int32_t ry, std::int32_t rotation, bool largeArc, bool sweep, Point p) {
    if (rx == 0 || ry == 0) lineTo(p);
    else commands.push_back(std::make_shared<ArcTo>(rx, ry, rotation, largeArc, sweep, p));
}

// A move shifts the current point without counting as drawing, so a move to (5,5) and a line to
// (5,5) is still empty. An arc ending where it starts counts as nothing too, so a full circle
// needs at least two arcs.
bool Path::isEmpty() const {
    Point cur;
    for (const auto& c : commands) {
        if (c->kind() != PathCommand::Kind::Move && !(c->end == cur)) return false;
        cur = c->end;
    }
    return true;
}

// Moving to (10,10), then drawing lines to (30,10), (30,25), (30,25) again and (35,20) gives "M10
// 10h20v15l5 -5". The repeated point is skipped.
std::string Path::data() const {
    std::string d;
    Point cur;
    bool first = true;
    for (const auto& c : commands) {
        // The first command is exempt because the current point starts at the origin: a move to
        // (0,0) would otherwise vanish and the path would lack its opening move.
        if (!first && c->end == cur) continue;
        first = false;
        // At the origin, offsets and absolute coordinates are the same numbers, so the capital
        // letter is correct whenever the path passes through it, not only at the start.
        bool absolute = cur.x == 0 && cur.y == 0;
        // Widened first, since the distance between two 32-bit coordinates may not fit in 32 bits:
        // from -2000000000 to 2000000000 it is 4000000000.
        std::int64_t dx = std::int64_t(c->end.x) - cur.x, dy = std::int64_t(c->end.y) - cur.y;
        auto pair = [&](std::int64_t a, std::int64_t b) {
            appendInt(d, a);
            d += ' ';
            appendInt(d, b);
        };
        switch (c->kind()) {
        case PathCommand::Kind::Move:
            d += absolute ? 'M' : 'm';
            absolute ? pair(c->end.x, c->end.y) : pair(dx, dy);
            break;
        case PathCommand::Kind::Line:
            if (absolute) {
                d += 'L';
                pair(c->end.x, c->end.y);
            } else if (dy == 0) {
                d += 'h';
                appendInt(d, dx);
            } else if (dx == 0) {
                d += 'v';
                appendInt(d, dy);
            } else {
                d += 'l';
                pair(dx, dy);
            }
            break;
        case PathCommand::Kind::Arc: {
            const auto& a = static_cast<const ArcTo&>(*c);
            d += absolute ? 'A' : 'a';
            appendInt(d, a.rx);
            d += ' ';
            appendInt(d, a.ry);
            d += ' ';
            appendInt(d, a.rotation);
            d += a.largeArc ? " 1 " : " 0 ";
            d += a.sweep ? "1 " : "0 ";
            absolute ? pair(c->end.x, c->end.y) : pair(dx, dy);
            break;
        }
        }
        cur = c->end;
    }
    return d;
}

void Path::serialize(std::ostream& os, const Options&) const {
    if (isEmpty()) return;
    TagWriter w(os);
    w.raw("<path ");
    std::string d = data();
    w.attribute("d", d);
    // The path's shape attributes are held back here, because they are merged with those of its
    // commands below. Written now, they would block the joined values under the same name.
    writeSettings(w, false);
    // Shape attributes in joined form: one value per name, gathered over the drawn commands.
    std::vector<std::pair<std::string, std::string>> joined;
    auto append = [&](const std::string& name, const std::string& value) {
        for (auto& j : joined)
            if (j.first == name) {
                j.second += ' ';
                j.second += value;
                return;
            }
        joined.emplace_back(name, value);
    };
    Point cur;
    bool first = true;
    for (const auto& c : commands) {
        // Must match the skip rule in data(), or the joined lists would carry values for commands
        // that are not in the d attribute.
        bool written = first || !(c->end == cur);
        first = false;
        cur = c->end;
        if (!written || c->kind() == PathCommand::Kind::Move || c->continues) continue;
        for (const auto& e : c->attributes.entries()) append(e.first, e.second);
        // The path's own value stands in where a command has none. With "p" on the path and "q" on
        // the second of three drawn lines, the joined value is "p q p".
        for (const auto& e : shapeAttributes.entries())
            if (!c->attributes.contains(e.first)) append(e.first, e.second);
    }
    // Written only once joined is complete, as the writer keeps views of the names and a growing
    // vector could move them.
    for (const auto& j : joined) w.attribute(j.first, j.second);
    w.raw("/>");
}

// ---- groups ----

bool Group::isEmpty() const {
    for (const auto& c : children)
        if (!c->isEmpty()) return false;
    return true;
}

// Copying is shallow for containers: a copied Group shares its children with the original, and a
// copied Path shares its commands.
void Group::add(const Shape& element) {
    if (!element.isEmpty()) children.push_back(element.copy());
}

// Emptiness is judged at this moment, so a group has to be filled before it is added; one filled
// later has already been dropped.
void Group::add(std::shared_ptr<Shape> element) {
    if (element && !element->isEmpty()) children.push_back(std::move(element));
}

void Group::serialize(std::ostream& os, const Options& options) const {
    if (isEmpty()) return;
    if (children.size() > 1 || forceGroup) {
        TagWriter w(os);
        w.raw("<g ");
        writeSettings(w);
        w.raw(">");
        for (const auto& c : children) c->serialize(os, options);
        w.raw("</g>");
    } else {
        // The group's own settings are not written on this route. They reach the output only if
        // optimize() has handed them to the child beforehand.
        children.front()->serialize(os, options);
    }
}

// Moves up what all children agree on. If two lines both have layer=A but id=1 and id=2, the group
// takes layer=A and each line keeps its id.
void Group::hoistSharedAttributes() {
    if (children.size() < 2) return;
    const Shape& first = *children.front();
    bool strokeShared = true, fillShared = true, transformShared = true;
    // Starts as the first child's entries and only shrinks, losing each one that another child
    // lacks or holds with a different value.
    std::vector<CustomAttributes::Entry> shared(first.attributes.entries());
    for (size_t i = 1; i < children.size(); ++i) {
        const Shape& c = *children[i];
        strokeShared = strokeShared && c.stroke == first.stroke;
        fillShared = fillShared && c.fill == first.fill;
        transformShared = transformShared && c.transform == first.transform;
        std::erase_if(shared, [&](const CustomAttributes::Entry& e) {
            const std::string* v = c.attributes.find(e.first);
            return !v || *v != e.second;
        });
    }
    // A shared plain stroke says nothing, so it must not overwrite one the group already has. The
    // fill test below does the same.
    if (strokeShared && !first.stroke.isPlainInherit()) stroke = first.stroke;
    if (fillShared && !first.fill.color.isInherit()) fill = first.fill;
    // Appended after the group's own rotations, which matches nesting: the child's rotations lie
    // inside the group's.
    if (transformShared && !first.transform.isEmpty())
        transform.commands.insert(transform.commands.end(), first.transform.commands.begin(),
                                  first.transform.commands.end());
    for (const auto& e : shared) {
        if (!e.first.empty() && e.first[0] == '_') shapeAttributes.set(e.first, e.second);
        else attributes.set(e.first, e.second);
    }
    // Clearing waits until everything is copied, because first refers to one of these children.
    // Children are held by shared pointers, so other holders of them see the change.
    for (auto& c : children) {
        if (strokeShared) c->stroke = Stroke();
        if (fillShared) c->fill = Fill();
        if (transformShared) c->transform.commands.clear();
        for (const auto& e : shared) c->attributes.erase(e.first);
    }
}

bool Group::pushDownIntoChild(Shape& child) {
    if (child.transform.isEmpty()) child.transform.commands = transform.commands;
    if (child.fill.color.isInherit()) child.fill = fill;
    if (child.stroke.color.isInherit()) child.stroke = stroke;
    // The child's own value stands when both define a name.
    for (const auto& e : attributes.entries())
        if (!child.attributes.contains(e.first)) child.attributes.set(e.first, e.second);
    // All names are checked before any is moved, so a clash leaves both sets of shape attributes
    // as they were and tells optimize() to keep the group.
    for (const auto& e : shapeAttributes.entries())
        if (child.shapeAttributes.contains(e.first)) return false;
    for (const auto& e : shapeAttributes.entries()) child.shapeAttributes.set(e.first, e.second);
    shapeAttributes.clear();
    return true;
}

// The two steps exclude each other: hoisting needs at least two children, handing down exactly
// one. Only a lone child is optimized in turn, so groups among several children must have been
// optimized earlier.
void Group::optimize(const Options& options) {
    hoistSharedAttributes();
    if (!forceGroup && children.size() == 1) {
        if (pushDownIntoChild(*children.front())) children.front()->optimize(options);
        else forceGroup = true;
    }
}

// ---- document ----

Document::Document(std::uint32_t width, std::uint32_t height, const Options& options)
    : m_width(width), m_height(height), m_options(options) {
    // Keeps optimize() from moving the document's settings into a lone child; they stay on the svg
    // tag.
    forceGroup = true;
}

// The new group is not yet attached to its parent. After opening A and then B, closeGroup()
// returns B, and adding B puts it into A; A has to be closed and added the same way to reach the
// document.
std::shared_ptr<Group> Document::openGroup() {
    auto g = std::make_shared<Group>();
    m_open.push_back(g);
    return g;
}

std::shared_ptr<Group> Document::closeGroup() {
    if (m_open.empty()) return nullptr;
    auto g = m_open.back();
    m_open.pop_back();
    return g;
}

void Document::add(const Shape& element) {
    // Group::add is not virtual, so adding through a Group reference to the document bypasses the
    // open groups.
    if (!m_open.empty()) m_open.back()->add(element);
    else Group::add(element);
}

void Document::add(std::shared_ptr<Shape> element) {
    if (!m_open.empty()) m_open.back()->add(std::move(element));
    else Group::add(std::move(element));
}

// The options argument is ignored in favour of the document's own. Groups still open are not
// written, as they are not among the children.
void Document::serialize(std::ostream& os, const Options&) const {
    TagWriter x(os);
    x.raw("<?xml ");
    x.attribute("version", "1.0");
    x.attribute("standalone", "no");
    x.raw("?>\n");
    x.raw("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n");
    // A second writer is needed because "version" appears in both tags, and a shared one would
    // drop the second.
    TagWriter w(os);
    w.raw("<svg ");
    std::string box = "0 0 ";
    appendInt(box, m_width);
    box += ' ';
    appendInt(box, m_height);
    w.attribute("viewBox", box);
    w.attribute("xmlns", "http://www.w3.org/2000/svg");
    w.attribute("version", "1.1");
    writeSettings(w);
    w.raw(">\n");
    for (const auto& c : children) c->serialize(os, m_options);
    w.raw("</svg>");
}

std::string Document::text() const {
    std::ostringstream os;
    serialize(os, m_options);
    return os.str();
}

bool Document::saveToFile(const std::wstring& path) const {
    // Back to the host's UTF-16 path unit for unit, so that a file name that is not UTF-8 (carried
    // as lone surrogates) names its file again.
    std::u16string units;
    for (wchar_t w : path) {
        auto c = static_cast<char32_t>(w);
        // Where wchar_t has 16 bits, each unit passes through here unchanged, surrogates included.
        // The split below serves 32-bit wchar_t: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and
        // 0xDE00.
        if (c <= 0xFFFF) {
            units.push_back(static_cast<char16_t>(c));
        } else if (c <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(u'\uFFFD');
        }
    }
    if (units.empty()) return false;
    // The one safe writer: a full disk or a kill leaves the old file (or none), never a cut one.
    TsPalAtomicFile file;
    // The chain stops at the first failure, so commit() is reached only after the whole text has
    // been written.
    return file.open(TsString(std::move(units))) && file.write(text()) && file.commit();
}

}  // namespace svg
