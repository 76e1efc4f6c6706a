#pragma once
// What an SVG export of one block reference's appearance needs (or, without a reference, of a
// whole drawing): the block's name, the handles of the reference and its definition, its
// attributes by tag, and the recorded draw graph; and the export reactor that writes the
// drawing's extents into the SVG root.

#include "host/db/objectid.h"
#include "tsblock/drawgraph/draw_graph.h"

#include <map>
#include <memory>
#include <vector>

class TsDbBlockReference;
class TsDbDatabase;
class TsViewport;

struct TsBlockExportRecord {
    TsString name;
    TsDbHandle referenceHandle;
    TsDbHandle definitionHandle;
    TsDbHandle blockRecordHandle;
    std::vector<TsDbObjectId> reserved;  // not filled by anything yet
    std::map<TsString, TsString> attributes;
    std::map<TsString, TsString> reservedTexts;  // not filled by anything yet
    std::shared_ptr<TSDG::TsDrawGraph> graph;
    std::shared_ptr<void> reservedFirst, reservedSecond;  // not set by anything yet
};

// Fills the record for the reference (may be null: the whole drawing). The caller owns it.
void makeBlockExportRecord(TsBlockExportRecord& record, TsDbDatabase* db, const TsDbBlockReference* reference);
// Releases what the record holds; the graph goes when its last holder lets go.
void destroyBlockExportRecord(TsBlockExportRecord& record);
// Records the reference, as a copy at the origin without rotation but with its own scale, or
// the database's model space without a reference; sets the graph only when that succeeded.
void retrieveGraph(TsDbDatabase* db, TsViewport* viewport, const TsDbBlockReference* reference,
                   std::shared_ptr<TSDG::TsDrawGraph>& graph);

// Writes the extents into the root of the document as "minPoint" and "maxPoint"; exports every node.
class TsBlockExportReactor : public TSDG::TsDrawGraphExportReactor {
public:
    void beginExport(const TSDG::TsDrawGraph& graph, const TsGeExtents3d& extents,
                     TSDG::TsDrawGraphExportTraits* rootTraits) override;
    bool filterNode(const TSDG::TsDrawGraphNode* node, TSDG::TsDrawGraphExportTraits* traits) override;
    void endExport(const TSDG::TsDrawGraph& graph) override;
    static TsBlockExportReactor& instance();
};
