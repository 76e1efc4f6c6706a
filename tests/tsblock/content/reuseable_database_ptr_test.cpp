// The reusable database handle: where its database comes from in each situation, and what it
// gives back.

#include "host/ap/docman.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/side_db_pool.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks which database a handle built from a path yields and what becomes of it when the handle
// goes. An empty path or the path of an open document leads to a document's database; otherwise
// the side-database pool supplies one, reading the file if needed. A handle gives a pooled
// database back at its end, and the pool may keep it for the next one. While it lives, the handle
// keeps its database alive even if the pool evicts the entry.
class ReuseableDatabasePtr : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("handle");
    }
    std::string m_folder;
};

}  // namespace

TEST_F(ReuseableDatabasePtr, OutcomeOfEachSituation) {
    // What the handle should yield: a database the situation names (or the pool's database of
    // the path), whether it is the pool's, and the status.
    struct Situation {
        TsString path;
        // Stays null for the rows that must fail. For a pooled row it is not compared, since that
        // database does not exist until the handle is built.
        TsDbDatabase* expected = nullptr;
        bool pooled = false;
    };
    struct Row {
        const char* what;
        // Called just before the row's handle is built, not while the table is made, so order
        // counts: the second row closes the document the first one opened.
        std::function<Situation()> arrange;
        bool fromPool;
        Tsro::ErrorStatus status;
    };
    TsApDocumentManager* dm = tsDocManagerPtr();
    const std::string folder = m_folder;
    const std::vector<Row> rows = {
        {"empty path, a drawing open",
         [&] { return Situation{TsString(), dm->newDocument()->database()}; }, false, Tsro::eOk},
        {"empty path, no drawing open",
         [&] { dm->closeAll(); return Situation{}; }, false, Tsro::eInvalidInput},
        {"a file open as a document, an older copy pooled",
         [&] {
             TsString f = tsTestWriteBlockFile(folder + "/open.dwg", {"A"});
             Tsro::ErrorStatus es;
             TsDbSideDbPool::pool().openDb(f, TsDbSideDbPool::kOpenedAsSideDb, es);
             TsApDocument* doc = dm->openDocument(f);
             return Situation{f, doc->database()};
         },
         false, Tsro::eOk},
        {"a document never saved", [&] {
             TsApDocument* doc = dm->newDocument();
             return Situation{doc->fileName(), doc->database()};
         }, false, Tsro::eOk},
        {"a document without a database",
         [&] {
             // empty.dwg is not written to disk, so a handle that went on to the file would report
             // eFileNotFound. Here eInvalidInput shows that the open document settles the matter.
             TsApDocument* doc = dm->addDocument(nullptr, TsString(folder + "/empty.dwg"));
             return Situation{doc->fileName()};
         },
         false, Tsro::eInvalidInput},
        {"a library drawing", [&] {
             return Situation{tsTestWriteBlockFile(folder + "/lib.dwg", {"Lib"}), nullptr, true};
         }, true, Tsro::eOk},
        {"a text file", [&] {
             tsTestWriteFile(folder + "/notes.txt", "text");
             return Situation{TsString(folder + "/notes.txt")};
         }, false, Tsro::eUnsupportedDrawingExtension},
        {"a damaged drawing", [&] {
             tsTestWriteFile(folder + "/bad.dwg", "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n");
             return Situation{TsString(folder + "/bad.dwg")};
         }, false, Tsro::eBadDrawingFile},
        {"no such file", [&] { return Situation{TsString(folder + "/none.dwg")}; }, false, Tsro::eFileNotFound},
    };
    for (const Row& row : rows) {
        Situation s = row.arrange();
        // Counted after arrange, which may itself fill the pool, so that just the handle's own
        // effect is measured.
        size_t entriesBefore = TsDbSideDbPool::pool().entryCount();
        TsDbReuseableDatabasePtr db(s.path);
        EXPECT_EQ(db.errorStatus(), row.status) << row.what;
        EXPECT_EQ(db.isFromPool(), row.fromPool) << row.what;
        if (s.pooled) {
            EXPECT_EQ(db.get(), TsDbSideDbPool::pool().getDb(s.path, TsDbSideDbPool::kOpenedAsSideDb)) << row.what;
            // getDb gives null for a missing entry, so the comparison above would also pass with
            // two nulls.
            EXPECT_NE(db.get(), nullptr) << row.what;
        } else {
            EXPECT_EQ(db.get(), s.expected) << row.what;
            // Only a pooled read may leave an entry behind.
            EXPECT_LE(TsDbSideDbPool::pool().entryCount(), entriesBefore) << row.what;
        }
        EXPECT_EQ(static_cast<bool>(db), db.get() != nullptr) << row.what;
        EXPECT_EQ(static_cast<TsDbDatabase*>(db), db.get()) << row.what;
    }
}

TEST_F(ReuseableDatabasePtr, TwoHandlesInARowShareOneRead) {
    TsString f = tsTestWriteBlockFile(m_folder + "/door.dwg", {"Door"});
    std::uint64_t before = tsdbCounters().filesRead;
    TsDbDatabase* first = nullptr;
    {
        TsDbReuseableDatabasePtr db(f);
        ASSERT_TRUE(db);
        first = db;
        EXPECT_TRUE(findBlockIdByName(u"door", db, true).isValid());
    }
    TsDbReuseableDatabasePtr again(f);
    EXPECT_EQ(again.get(), first);  // given back and kept
    EXPECT_EQ(again->fileName(), f);
    // A second read could by chance land at the same address, so the counter is the firmer proof
    // of reuse.
    EXPECT_EQ(tsdbCounters().filesRead, before + 1);
}

TEST_F(ReuseableDatabasePtr, AHandleKeepsItsDatabaseWhileThePoolMovesOn) {
    std::vector<TsString> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(tsTestWriteBlockFile(m_folder + "/f" + std::to_string(i) + ".dwg", {"B" + std::to_string(i)}));
    TsDbReuseableDatabasePtr held(files[0]);
    ASSERT_TRUE(held);
    // An id goes invalid with its database, so it serves below as a probe for whether the held one
    // still lives.
    TsDbObjectId block = findBlockIdByName(u"B0", held, true);
    // Eleven other files go through the pool meanwhile: the held one is evicted from it.
    for (int i = 1; i < 12; ++i) {
        TsDbReuseableDatabasePtr other(files[i]);
        ASSERT_TRUE(other);
    }
    // The pool's limit is 10: f0 to f9 fill it, f10 pushes out f0 and f11 pushes out f1.
    EXPECT_FALSE(TsDbSideDbPool::pool().hasEntry(files[0]));
    EXPECT_TRUE(block.isAlive());
    EXPECT_EQ(findBlockIdByName(u"b0", held, false), block);
    // The file opened as a document meanwhile: the handle still has its own database.
    {
        // With f1 evicted as well, this reads it afresh. Opening the document then turns the
        // pool's entry into a marker, while the handle keeps what it got.
        TsDbReuseableDatabasePtr second(files[1]);
        ASSERT_NE(tsDocManagerPtr()->openDocument(files[1]), nullptr);
        EXPECT_TRUE(findBlockIdByName(u"B1", second, true).isAlive());
    }
    // Given back after the document opened: the marker goes (the document is asked first anyway).
    EXPECT_FALSE(TsDbSideDbPool::pool().hasEntry(files[1]));
    TsDbReuseableDatabasePtr doc(files[1]);
    EXPECT_FALSE(doc.isFromPool());
}
