/*
 * Builds the block index of a drawing: ordinary block definitions are drawn into small SVG
 * pictures, a shape grid and code are derived from each picture's text, and the entries go into
 * encode.cbor with the pictures in a subfolder. The index folder lies either in a shared cache,
 * keyed by version and path hash, or in a hidden folder beside the drawing. A picture that cannot
 * be written is only noted, while failing to read the drawing, make the folder or write the encode
 * file fails the run. A separate walk collects the drawings below given folders.
 */
#include "host/kel/blocksearch/index.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/gi/worlddraw.h"
#include "host/pal/fs.h"
#include "host/pal/path.h"
#include "host/pal/sha1.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

bool tsBlockIndexUsesLocalCache() {
    TsVarValue v;
    // The cache is the default: a variable that cannot be read or has another type counts as on,
    // and a Short other than 1 turns it off.
    if (tsedGetVar(u"BLOCKINDEXINGLOCAL", v) == 5100 && v.type == TsVarType::Short) return v.integer == 1;
    return true;
}

TsString tsBlockIndexVersion() {
    TsRxVariablesDictionary* d = TsRxVariablesDictionary::get();
    TsString extractor = d ? d->getString(u"BLOCKEXTRACTORVERSION") : TsString();
    TsString model = d ? d->getString(u"BLOCKSUGGESTIONMLVERSION") : TsString();
    // Both parts are needed, so one missing part discards the other. Parts "3" and "7" give "3.7".
    // The version is a level of the folder path, so a new one starts a new index folder.
    if (extractor.isEmpty() || model.isEmpty()) return u"2.2";
    return extractor + u"." + model;
}

TsString tsBlockIndexCacheRoot() {
    TsString root;
    // An empty result tells the caller that there is no usable root.
    if (tsdbHostApplicationServices()->getRootFolder(root) != 0 || root.isEmpty()) return TsString();
    TsPalPath path;
    if (!path.parse(root) || !path.append(u"BlockIndexCache")) return TsString();
    return path.fullPath();
}

std::string tsBlockIndexPathHash(const TsString& path) {
    // The path is hashed as it is spelled, so two spellings of the same file give two index
    // folders.
    std::string hex = tsPalSha1Hex(path.toUtf8()).toUtf8();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

namespace {

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// One separator between two parts, none after a part that ends in one.
TsString joined(const TsString& a, const TsString& b) {
    // An empty part adds no separator: a drawing named without a folder gets ".blocksMetadata/..."
    // in the current folder, not one at the root.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return isSeparator(a[a.length() - 1]) ? a + b : a + u"/" + b;
}

// Split at the last run of separators; a root stays with the parent ("/" of "/a.dwg").
void splitPath(const TsString& path, TsString& parent, TsString& name) {
    size_t end = path.length();
    size_t last = path.findLastOf(u"/\\");
    if (last == TsString::npos) {
        parent.clear();
        name = path;
        return;
    }
    name = path.mid(last + 1, end - last - 1);
    // Steps back over the whole run of separators. "a//b.dwg" gives parent "a"; for "//a.dwg" the
    // run reaches the start, so the parent keeps it as "//".
    size_t first = last;
    while (first > 0 && isSeparator(path[first - 1])) --first;
    parent = first == 0 ? path.left(last + 1) : path.left(first);
}

}  // namespace

TsString tsBlockIndexFolderOf(const TsString& drawing, bool localCache, const TsString& cacheRoot,
                              const TsString& version) {
    if (localCache) return joined(joined(cacheRoot, version), TsString(tsBlockIndexPathHash(drawing)));
    TsString parent, name;
    splitPath(drawing, parent, name);
    // For "/d/a.dwg" and version "2.2" this is "/d/.blocksMetadata/2.2/a.dwg": the last level is a
    // folder that bears the drawing's file name.
    return joined(joined(joined(parent, u".blocksMetadata"), version), name);
}

TsString tsBlockIndexFolder(const TsString& drawing) {
    bool local = tsBlockIndexUsesLocalCache();
    return tsBlockIndexFolderOf(drawing, local, local ? tsBlockIndexCacheRoot() : TsString(), tsBlockIndexVersion());
}

bool tsBlockIndexSvgNameAllowed(const TsString& blockName) {
    if (blockName.isEmpty() || blockName == u"." || blockName == u"..") return false;
    // The name must stay a single file name inside the SVG folder. The explicit length 3 keeps the
    // NUL in the set, where it would otherwise end the string.
    return blockName.findFirstOf(TsString(u"/\\\0", 3)) == TsString::npos;
}

// ---- pictures ----

namespace {

// Gathers geometry as runs of points: lines and polylines give their own points, other curves a
// fixed number of samples, and anything else is ignored. Traits and the filled flag play no part,
// and texts add nothing, so a block of texts alone yields an empty picture.
class PolylineSink : public TsGiGeometrySink {
public:
    std::vector<std::vector<TsGePoint3d>> runs;
    void geometry(const TsGeEntity3d& g, const TsGiSubEntityTraits&, bool) override {
        if (auto* line = dynamic_cast<const TsGeLineSeg3d*>(&g)) {
            runs.push_back({line->startPoint(), line->endPoint()});
        } else if (auto* poly = dynamic_cast<const TsGePolyline3d*>(&g)) {
            runs.push_back(poly->points());
        } else if (auto* curve = dynamic_cast<const TsGeCurve3d*>(&g)) {
            TsGePoint3dArray pts;
            curve->getSamplePoints(kTsBlockShapeCurveSamples, pts);
            runs.push_back(std::move(pts));
        }
    }
    void text(const TsGePoint3dArray&, const TsString&, const TsGiTextStyle&, const TsGiSubEntityTraits&) override {}
};

void appendInt(std::string& s, long long v) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room and its error needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

}  // namespace

std::string tsBlockIndexSvgOf(const TsDbBlockTableRecord* block, TsDbDatabase* db) {
    PolylineSink sink;
    if (block) {
        TsGiWorldDrawImp wd(&sink, db);
        wd.drawTopLevel(block);
    }
    // The bounds start inverted so that the first point sets all four. With no points side is
    // negative infinity, the scale falls back to 1, and no polyline is written.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (auto& run : sink.runs) {
        // Dropped before measuring, since a single infinite coordinate would ruin the scale for
        // the whole picture. The points on either side of a dropped one become neighbours in the
        // run.
        std::erase_if(run, [](const TsGePoint3d& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
        for (const TsGePoint3d& p : run) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    const int size = kTsBlockIndexSvgSize;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    appendInt(svg, size);
    svg += "\" height=\"";
    appendInt(svg, size);
    svg += "\" viewBox=\"0 0 ";
    appendInt(svg, size);
    svg += ' ';
    appendInt(svg, size);
    svg += "\">\n";
    const double w = maxX - minX, h = maxY - minY, side = std::max(w, h);
    // The longer side fills the picture and the other is centred. A block 20 wide and 10 high gets
    // scale size / 20, offX 0 and offY size / 4. When all points coincide side is 0, and the fixed
    // scale avoids a division by zero.
    const double scale = side > 0 && std::isfinite(side) ? size / side : 1.0;
    const double offX = (size - w * scale) / 2, offY = (size - h * scale) / 2;
    for (const auto& run : sink.runs) {
        if (run.size() < 2) continue;
        svg += "<polyline fill=\"none\" stroke=\"#000\" points=\"";
        for (size_t i = 0; i < run.size(); ++i) {
            if (i) svg += ' ';
            appendInt(svg, std::llround(offX + (run[i].x - minX) * scale));
            svg += ',';
            // SVG's y axis runs down while the drawing's runs up, so the highest point lands at
            // offY.
            appendInt(svg, std::llround(offY + (maxY - run[i].y) * scale));
        }
        svg += "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

bool tsBlockIndexDrawing(const TsString& drawing, TsBlockIndexOutcome& outcome, TsString& error) {
    outcome = TsBlockIndexOutcome{};
    TsDbDatabase db(false, true);
    Tsro::ErrorStatus es = db.readDwgFile(drawing);
    if (es != Tsro::eOk) {
        error = db.lastReadMessage().isEmpty() ? TsString(u"it cannot be read") : db.lastReadMessage();
        return false;
    }
    const bool local = tsBlockIndexUsesLocalCache();
    const TsString root = local ? tsBlockIndexCacheRoot() : TsString();
    // Has to stop here: joined would drop the empty root and the index would land in a relative
    // folder.
    if (local && root.isEmpty()) {
        error = u"the host names no root folder for the block index cache";
        return false;
    }
    const TsString version = tsBlockIndexVersion();
    outcome.folder = tsBlockIndexFolderOf(drawing, local, root, version);
    const TsString svgFolder = joined(outcome.folder, u"SVG");
    // Making the SVG folder also provides its parent, where encode.cbor is written at the end.
    if (!tsPalCreateFolders(svgFolder, 0777)) {
        error = u"the index folder " + outcome.folder + u" cannot be made";
        return false;
    }
    TsBlockEncodeFile file;
    file.version = version.toUtf8();
    file.pathHash = tsBlockIndexPathHash(drawing);
    if (!local) file.dwgPath = drawing.toUtf8();

    TsDbBlockTable* table = nullptr;
    if (db.getBlockTable(table, TsDb::kForRead) != Tsro::eOk || !table) {
        error = u"its block table cannot be read";
        return false;
    }
    // The ids are gathered first so that the table is closed again before any block is opened and
    // drawn.
    TsDbObjectIdArray ids;
    for (auto it = table->newIterator(); !it->done(); it->step()) {
        TsDbObjectId id;
        if (it->getRecordId(id) == Tsro::eOk) ids.push_back(id);
    }
    table->close();
    for (TsDbObjectId id : ids) {
        TsDbObjectPointer<TsDbBlockTableRecord> block(id, TsDb::kForRead);
        // Left out are blocks that cannot be opened, layouts, anonymous blocks and whatever comes
        // from external references.
        if (!block || block->isLayout() || block->isAnonymous() || block->isFromExternalReference() ||
            block->isFromOverlayReference() || block->isDependent())
            continue;
        const TsString name = block->getName();
        const std::string svg = tsBlockIndexSvgOf(block.get(), &db);
        std::vector<TsBlockShapeRun> runs;
        TsString why;
        // The grid comes from the picture's text, not from the geometry, so changing the SVG's
        // scaling or rounding also changes the grids and codes.
        tsBlockShapeReadSvg(svg, runs, why);
        TsBlockIndexEntry entry;
        entry.name = name.toUtf8();
        entry.handle = block->objectId().handle().hex();
        // Taken before the push, so it counts the blocks kept so far: the first one kept gets 0
        // even if others were skipped before it.
        entry.index = file.blocks.size();
        entry.grid = tsBlockShapeGridOf(runs);
        entry.code = entry.grid.code();
        file.blocks.push_back(std::move(entry));
        // A block whose name cannot be a file name still has its entry; it just gets no picture,
        // and no problem is noted.
        if (tsBlockIndexSvgNameAllowed(name)) {
            // A picture the file system refuses (a name too long, a full disk) leaves the block
            // without one; its encoding is kept.
            if (tsPalWriteFileAtomic(joined(svgFolder, name + u".svg"), svg, &why)) ++outcome.svgs;
            else outcome.problems.push_back(u"the SVG of " + name + u" cannot be written: " + why);
        }
    }
    outcome.blocks = static_cast<int>(file.blocks.size());
    // Written last, when the entries are complete. If this fails, the pictures already written
    // stay and outcome keeps its counts.
    return tsBlockWriteEncodeFile(joined(outcome.folder, u"encode.cbor"), file, error);
}

std::vector<TsString> tsBlockIndexDrawingsBelow(const std::vector<TsString>& folders) {
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<TsString> found;
    std::vector<TsString> pending;
    for (const TsString& f : folders) pending.push_back(tsPalAbsolutePath(f));
    while (!pending.empty()) {
        TsString folder = pending.back();
        pending.pop_back();
        struct stat st;
        // stat follows links, so a linked folder is entered as well; an entry that is gone or is
        // no folder is passed over without an error.
        if (::stat(tsPalNativePath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (!walked.insert({st.st_dev, st.st_ino}).second) continue;  // a link back, or a folder named twice
        for (const TsString& name : tsPalListFolder(folder)) {
            TsString path = tsPalJoin(folder, name);
            if (tsPalIsFolder(path)) pending.push_back(path);
            else if (name.endsWithNoCase(u".dwg") && tsPalIsFile(path)) found.push_back(path);
        }
    }
    // Sorting makes the result independent of the walk's order and puts equal paths side by side,
    // which std::unique needs because it removes only neighbours.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
