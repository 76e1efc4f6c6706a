/*
 * Builds the drawings and the cloud folder that the metadata tests work on. A drawing is assembled
 * in memory and saved to disk, so extractors and queries read a real file. The cloud fixture
 * prepares switch, host, id and file source in that order, and its destructor takes the
 * registration back.
 */
#include "tests/tsblock/metadata/metadata_test_util.h"

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/env.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/palisade_repository.h"

TsString tsTestWriteLibraryDrawing(const std::string& path, const std::vector<std::string>& blocks, double shift,
                                   const std::string& thumbnail) {
    TsDbDatabase db(true, true);
    TsDbDrawingBuilder b(&db);
    for (const std::string& block : blocks) {
        TsDbObjectId id = b.block(TsString(block));
        // The block is defined already, so "Empty" exists in the file but has no geometry.
        if (block == "Empty") continue;
        b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10 + shift, 0, 0), id);
        b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 10, 0), id);
    }
    b.circle(TsGePoint3d(5, 5, 0), 4 + shift);
    if (!thumbnail.empty()) db.setThumbnailBitmap(thumbnail);
    EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eOk) << path;
    return TsString(path);
}

TsTestCloudLibrary::TsTestCloudLibrary(const std::string& technology) {
    // The switch is decided at the first question and kept for the process, so it must be set
    // before anything can ask.
    tsPalSetEnv(u"Palisade_EnableMetadataClientId", u"1");
    tsTestStartHost();
    createPalisadeRegistryStores();
    TsContentUtils::setUseGlintToGeneratePrview(false);
    id = TsContentUtils::GetClientId();
    EXPECT_FALSE(id.isEmpty());
    const std::string cloud = tsTestMakeFolder(technology);
    tsPalRegisterFileSource(TsString(cloud), TsString(technology), u"Personal", u"provider");
    lib = cloud + "/Lib";
    EXPECT_TRUE(tsPalCreateFolders(TsString(lib)));
}

TsTestCloudLibrary::~TsTestCloudLibrary() { tsPalClearFileSources(); }
