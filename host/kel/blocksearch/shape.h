#pragma once
// The similar-block search engine of this host is a stand-in: the real host's search service is
// not here, so this small, deterministic engine takes its place behind the same job and files. It
// uses nothing of the blocks module: the SVG pictures the module writes are read as outside files.
//
// A block's shape: the outline of its picture on a 32 by 32 grid. The curves of an SVG file are
// taken as points (a polyline's vertices; 17 samples of a circle, an ellipse or an arc), centred on
// their common box and scaled by its longer side; a cell is set where a segment between two
// consecutive points crosses it. The code names the grid: FNV-1a 64 of its 128 bytes, in 16
// lower-case hexadecimal digits.

#include "host/base/tsstring.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kTsBlockShapeGridSide = 32;
inline constexpr std::size_t kTsBlockShapeGridBytes = kTsBlockShapeGridSide * kTsBlockShapeGridSide / 8;
// Points taken of a curve that is not a polyline, both ends included.
inline constexpr int kTsBlockShapeCurveSamples = 17;
// An SVG file is read up to this size; a larger one is refused.
inline constexpr std::size_t kTsBlockShapeMaxSvgBytes = std::size_t(16) << 20;

// Cell (column, row) is bit (row * 32 + column): byte k holds cells 8k..8k+7, the lowest bit first.
class TsBlockShapeGrid {
public:
    void set(int column, int row);
    bool test(int column, int row) const;
    int count() const;
    bool isEmpty() const { return count() == 0; }
    int commonCount(const TsBlockShapeGrid& other) const;
    int unionCount(const TsBlockShapeGrid& other) const;

    std::string bytes() const;  // 128 bytes
    // False, and the grid unchanged, unless exactly 128 bytes are given.
    bool setBytes(std::string_view bytes);
    std::string code() const;  // FNV-1a 64 of bytes(), 16 hex digits
    bool operator==(const TsBlockShapeGrid& o) const { return m_words == o.m_words; }

private:
    std::array<std::uint64_t, 16> m_words{};
};

struct TsBlockShapePoint {
    double x = 0, y = 0;
};
using TsBlockShapeRun = std::vector<TsBlockShapePoint>;  // consecutive points joined by segments

// The grid of runs of points, centred on their common box and scaled by its longer side (a box of
// no size puts every point in the middle cell). Non-finite points are left out.
TsBlockShapeGrid tsBlockShapeGridOf(const std::vector<TsBlockShapeRun>& runs);

std::string tsBlockShapeFnv1a64(std::string_view bytes);

// Reads an SVG document: line, polyline, polygon, circle, ellipse and path (M L H V A Z in both
// cases) inside svg and g elements under their transforms; everything else (texts, definitions,
// other path commands from where they stand) is left out. No network, no entity is read: a document
// type that declares entities is refused. False with a reason when the bytes are no SVG.
bool tsBlockShapeReadSvg(std::string_view bytes, std::vector<TsBlockShapeRun>& runs, TsString& error);
// Reads the bytes of an outside file of the search: a regular file of at most maxBytes. False with
// the reason (too large, no regular file, the system's error).
bool tsBlockSearchReadFile(const TsString& path, std::size_t maxBytes, std::string& bytes, TsString& error);
// The same from a regular file of at most kTsBlockShapeMaxSvgBytes.
bool tsBlockShapeReadSvgFile(const TsString& path, std::vector<TsBlockShapeRun>& runs, TsString& error);
