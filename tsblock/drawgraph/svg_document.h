#pragma once
// A small retained model of an SVG 1.1 document: a root, nested groups and five kinds of shape,
// each with fill, stroke, rotations and free attributes. All numbers are integers. Groups optimise
// themselves (shared settings move up, a lone child takes its group's settings) before the
// document writes itself as text.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svg {

struct Options {
    // Closed groups are added as they are, without optimisation.
    bool disableGroupOptimization = false;
};

// An XML name without a colon, not beginning with "xml" in any case: the names a free attribute
// may have. Anything else could break the file or change its meaning.
bool isValidAttributeName(std::string_view name);
// The value as it may stand between double quotes: markup characters and line breaks as
// references, characters XML does not allow (and broken UTF-8) as U+FFFD.
std::string escapeAttributeValue(std::string_view value);

// Writes one start tag's attributes; a name already written in the tag is not written again.
class TagWriter {
public:
    explicit TagWriter(std::ostream& os) : m_os(os) {}
    std::ostream& stream() { return m_os; }
    void raw(std::string_view text) { m_os.write(text.data(), static_cast<std::streamsize>(text.size())); }
    void attribute(std::string_view name, std::string_view value);
    void attribute(std::string_view name, std::int32_t value);

private:
    bool written(std::string_view name) const;
    std::ostream& m_os;
    std::vector<std::string_view> m_names;
};

class Serializeable {
public:
    virtual ~Serializeable() = default;
    virtual void serialize(std::ostream& os, const Options& options) const = 0;
};

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

class Color : public Serializeable {
public:
    Color() = default;  // inherit
    static Color inherit() { return Color(); }
    static Color none();
    static Color rgb(std::int32_t red, std::int32_t green, std::int32_t blue);

    bool isInherit() const { return m_inherit; }
    bool isNone() const { return !m_inherit && m_none; }
    std::int32_t red() const { return m_red; }
    std::int32_t green() const { return m_green; }
    std::int32_t blue() const { return m_blue; }
    // "none", "#000" for black, else "#rrggbb" in lower-case hexadecimal.
    std::string text() const;
    void serialize(std::ostream& os, const Options& options) const override;
    bool operator==(const Color& o) const;

private:
    bool m_inherit = true;
    bool m_none = false;
    std::int32_t m_red = 0, m_green = 0, m_blue = 0;
};

class Fill : public Serializeable {
public:
    Fill() = default;
    explicit Fill(const Color& c) : color(c) {}
    void write(TagWriter& w) const;
    void serialize(std::ostream& os, const Options& options) const override;
    bool operator==(const Fill& o) const { return color == o.color; }
    Color color;
};

class Stroke : public Serializeable {
public:
    Stroke() = default;  // the plain inherit stroke: no settings at all
    Stroke(std::int32_t w, const Color& c, bool nonScalingStroke) : width(w), color(c), nonScaling(nonScalingStroke) {}
    bool isPlainInherit() const { return width == -1 && color.isInherit() && !nonScaling; }
    void write(TagWriter& w) const;
    void serialize(std::ostream& os, const Options& options) const override;
    bool operator==(const Stroke& o) const {
        return width == o.width && color == o.color && nonScaling == o.nonScaling;
    }
    std::int32_t width = -1;  // negative: no stroke settings
    Color color;
    bool nonScaling = false;
};

struct RotateCommand {
    std::int32_t angle = 0, cx = 0, cy = 0;
    bool operator==(const RotateCommand&) const = default;
};

class Transform : public Serializeable {
public:
    bool isEmpty() const { return commands.empty(); }
    void write(TagWriter& w) const;
    void serialize(std::ostream& os, const Options& options) const override;
    bool operator==(const Transform& o) const { return commands == o.commands; }
    std::vector<RotateCommand> commands;
};

// Free attributes, unique by name, written in the order they were first set.
class CustomAttributes : public Serializeable {
public:
    using Entry = std::pair<std::string, std::string>;
    // Refuses (false, nothing changed) a name that isValidAttributeName rejects.
    bool set(const std::string& name, const std::string& value);
    const std::string* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    bool erase(std::string_view name);
    void clear() { m_entries.clear(); }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    void write(TagWriter& w) const;
    void serialize(std::ostream& os, const Options& options) const override;
    // Same names with the same values, in any order.
    bool operator==(const CustomAttributes& o) const;

private:
    std::vector<Entry> m_entries;
};

class Shape : public Serializeable {
public:
    virtual bool isEmpty() const = 0;
    virtual const char* kindName() const = 0;
    virtual bool isEqual(const Shape& other) const;
    virtual std::shared_ptr<Shape> copy() const = 0;
    virtual void optimize(const Options&) {}

    Transform transform;
    Fill fill;
    Stroke stroke;
    CustomAttributes attributes;       // from plain-named export properties
    CustomAttributes shapeAttributes;  // from underscore-named ones

protected:
    // "<tag " + own attributes (by ownAttributes) + settings + "/>".
    void writeElement(std::ostream& os, const char* tag) const;
    virtual void ownAttributes(TagWriter&) const {}
    void writeSettings(TagWriter& w, bool withShapeAttributes = true) const;
};

class Line : public Shape {
public:
    Line() = default;
    Line(std::int32_t x1_, std::int32_t y1_, std::int32_t x2_, std::int32_t y2_) : x1(x1_), y1(y1_), x2(x2_), y2(y2_) {}
    bool isEmpty() const override { return x1 == x2 && y1 == y2; }
    const char* kindName() const override { return "line"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Line>(*this); }
    void serialize(std::ostream& os, const Options& options) const override;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

protected:
    void ownAttributes(TagWriter& w) const override;
};

class Circle : public Shape {
public:
    Circle() = default;
    Circle(std::int32_t cx_, std::int32_t cy_, std::int32_t r_) : cx(cx_), cy(cy_), r(r_) {}
    // A radius of zero or less draws nothing.
    bool isEmpty() const override { return r <= 0; }
    const char* kindName() const override { return "circle"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Circle>(*this); }
    void serialize(std::ostream& os, const Options& options) const override;
    std::int32_t cx = 0, cy = 0, r = 0;

protected:
    void ownAttributes(TagWriter& w) const override;
};

class Ellipse : public Shape {
public:
    Ellipse() = default;
    Ellipse(std::int32_t cx_, std::int32_t cy_, std::int32_t rx_, std::int32_t ry_) : cx(cx_), cy(cy_), rx(rx_), ry(ry_) {}
    // Empty when both radii are zero; a negative radius draws nothing either.
    bool isEmpty() const override { return (rx == 0 && ry == 0) || rx < 0 || ry < 0; }
    const char* kindName() const override { return "ellipse"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Ellipse>(*this); }
    void serialize(std::ostream& os, const Options& options) const override;
    std::int32_t cx = 0, cy = 0, rx = 0, ry = 0;

protected:
    void ownAttributes(TagWriter& w) const override;
};

class Polyline : public Shape {
public:
    Polyline() = default;
    explicit Polyline(std::vector<Point> pts) : points(std::move(pts)) {}
    bool isEmpty() const override;
    const char* kindName() const override { return "polyline"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Polyline>(*this); }
    void serialize(std::ostream& os, const Options& options) const override;
    std::vector<Point> points;

protected:
    void ownAttributes(TagWriter& w) const override;
};

class PathCommand {
public:
    enum class Kind { Move, Line, Arc };
    virtual ~PathCommand() = default;
    virtual Kind kind() const = 0;
    CustomAttributes attributes;
    Point end;
    // The command goes on drawing the shape of the one before (an arc drawn in two commands): it
    // adds nothing to the path's joined attributes.
    bool continues = false;
};

class MoveTo : public PathCommand {
public:
    explicit MoveTo(Point p) { end = p; }
    Kind kind() const override { return Kind::Move; }
};

class LineTo : public PathCommand {
public:
    explicit LineTo(Point p) { end = p; }
    Kind kind() const override { return Kind::Line; }
};

class ArcTo : public PathCommand {
public:
    ArcTo(std::int32_t rx_, std::int32_t ry_, std::int32_t rotation_, bool large, bool sweep_, Point p)
        : rx(rx_), ry(ry_), rotation(rotation_), largeArc(large), sweep(sweep_) {
        end = p;
    }
    Kind kind() const override { return Kind::Arc; }
    std::int32_t rx, ry, rotation;
    bool largeArc, sweep;
};

class Path : public Shape {
public:
    void moveTo(Point p);
    void lineTo(Point p);
    // A line to the point when either radius is 0.
    void arcTo(std::int32_t rx, std::int32_t ry, std::int32_t rotation, bool largeArc, bool sweep, Point p);

    bool isEmpty() const override;
    const char* kindName() const override { return "path"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Path>(*this); }
    void serialize(std::ostream& os, const Options& options) const override;
    // The d value: absolute while the current point is the origin, relative after it.
    std::string data() const;
    std::vector<std::shared_ptr<PathCommand>> commands;
};

class Group : public Shape {
public:
    bool isEmpty() const override;
    const char* kindName() const override { return "group"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Group>(*this); }
    void serialize(std::ostream& os, const Options& options) const override;
    void optimize(const Options& options) override;

    // Stores a copy of the element, unless it is empty.
    void add(const Shape& element);
    // Stores the element itself (a closed group moves in with its children), unless it is empty.
    void add(std::shared_ptr<Shape> element);

    void hoistSharedAttributes();
    bool pushDownIntoChild(Shape& child);

    std::vector<std::shared_ptr<Shape>> children;
    bool forceGroup = false;
};

class Document : public Group {
public:
    Document(std::uint32_t width, std::uint32_t height, const Options& options = Options());
    const char* kindName() const override { return "group"; }
    std::shared_ptr<Shape> copy() const override { return std::make_shared<Document>(*this); }
    // The whole file's text, with the document's own options.
    void serialize(std::ostream& os, const Options& options) const override;
    std::string text() const;

    // A new empty group, pushed on the stack of open groups.
    std::shared_ptr<Group> openGroup();
    // Takes the innermost open group off the stack (null when none is open).
    std::shared_ptr<Group> closeGroup();
    std::shared_ptr<Group> innermostGroup() const { return m_open.empty() ? nullptr : m_open.back(); }
    std::size_t openGroupCount() const { return m_open.size(); }
    // Into the innermost open group, or the document itself when none is open.
    void add(const Shape& element);
    void add(std::shared_ptr<Shape> element);

    // Through the host's one safe writer: false when the file cannot be written whole, and then the
    // old file (or none) is left as it was.
    bool saveToFile(const std::wstring& path) const;

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    const Options& options() const { return m_options; }

private:
    std::uint32_t m_width, m_height;
    Options m_options;
    std::vector<std::shared_ptr<Group>> m_open;
};

}  // namespace svg
