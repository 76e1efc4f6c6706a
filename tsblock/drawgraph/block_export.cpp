#include "tsblock/drawgraph/block_export.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/text.h"
#include "host/pal/fs.h"

void makeBlockExportRecord(TsBlockExportRecord& record, TsDbDatabase* db, const TsDbBlockReference* reference) {
    record = TsBlockExportRecord();
    if (reference) {
        // This host has no dynamic blocks: the definition is the reference's own block record.
        TsDbObjectId definition = reference->blockTableRecord();
        if (TsDbObjectPointer<TsDbBlockTableRecord> btr(definition, TsDb::kForRead); btr) record.name = btr->getName();
        if (TsDbObjectId id = reference->objectId(); !id.isNull()) record.referenceHandle = id.handle();
        if (!definition.isNull()) {
            record.definitionHandle = definition.handle();
            record.blockRecordHandle = definition.handle();
        }
        for (TsDbObjectId id : reference->attributeIds()) {
            TsDbObjectPointer<TsDbAttribute> attribute(id, TsDb::kForRead);
            if (!attribute || attribute->tag().isEmpty()) continue;
            record.attributes[attribute->tag()] = attribute->textString();
        }
    } else if (db && !db->fileName().isEmpty()) {
        record.name = tsPalFileName(db->fileName());
    }
    retrieveGraph(db, nullptr, reference, record.graph);
}

void destroyBlockExportRecord(TsBlockExportRecord& record) {
    record.reservedSecond.reset();
    record.reservedFirst.reset();
    record.graph.reset();
    record.reservedTexts.clear();
    record.attributes.clear();
    record.reserved.clear();
    record.reserved.shrink_to_fit();
    record.name = TsString();
}

void retrieveGraph(TsDbDatabase* db, TsViewport*, const TsDbBlockReference* reference,
                   std::shared_ptr<TSDG::TsDrawGraph>& graph) {
    auto fresh = std::make_shared<TSDG::TsDrawGraph>(db);
    if (!reference) {
        if (fresh->create()) graph = fresh;
        return;
    }
    // The copy is the reference under the inverse of (block transform x inverse scale): at the
    // origin, unrotated, with its own scale. That product is the reference's scale itself, which
    // is set exactly rather than through a matrix inverse, so that no round-off moves the copy.
    // It is made here rather than by the reference's own transformed copy, which would move the
    // attributes it shares with the reference in the drawing; the copy takes none along (their
    // texts are not part of the picture).
    const TsGeScale3d& f = reference->scaleFactors();
    TsDbBlockReference copy(TsGePoint3d(), reference->blockTableRecord());
    if (copy.setPropertiesFrom(reference) != Tsro::eOk) return;
    if (copy.setBlockTransform(TsGeMatrix3d::scaling(f.sx, f.sy, f.sz)) != Tsro::eOk) return;
    if (fresh->create(&copy)) graph = fresh;
}

void TsBlockExportReactor::beginExport(const TSDG::TsDrawGraph&, const TsGeExtents3d& extents,
                                       TSDG::TsDrawGraphExportTraits* rootTraits) {
    if (!rootTraits) return;
    rootTraits->setProperty(u"minPoint", TsString::format("%f %f", extents.minPoint().x, extents.minPoint().y));
    rootTraits->setProperty(u"maxPoint", TsString::format("%f %f", extents.maxPoint().x, extents.maxPoint().y));
}

bool TsBlockExportReactor::filterNode(const TSDG::TsDrawGraphNode*, TSDG::TsDrawGraphExportTraits*) { return true; }

void TsBlockExportReactor::endExport(const TSDG::TsDrawGraph&) {}

TsBlockExportReactor& TsBlockExportReactor::instance() {
    static TsBlockExportReactor reactor;
    return reactor;
}
