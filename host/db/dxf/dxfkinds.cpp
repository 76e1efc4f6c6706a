// The table of modelled kinds: entities, table records and objects by the name the file gives them.
// A kind this table lacks is kept as its groups. To model another kind, write its builder (a
// specialisation of TsDbDxfReader::Kind) in a file of its concern and add it in that file's add...Kinds.

#include "host/db/dxf/dxfload.h"

const TsDbDxfReader::KindTable& TsDbDxfReader::kinds() {
    static const KindTable table = [] {
        KindTable t;
        addCurveKinds(t);
        addPolylineKinds(t);
        addReferenceKinds(t);
        addTextKinds(t);
        addHatchKinds(t);
        addLightKinds(t);
        addOleKinds(t);
        addRecordKinds(t);
        addObjectKinds(t);
        return t;
    }();
    return table;
}
