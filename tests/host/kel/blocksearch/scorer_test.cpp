// The search stand-in's scorer over indexes of drawings the test makes: distances, weights, the
// threshold and the number of results, ties, the files it skips, and the jobs it fails.

#include "host/kel/blocksearch/scorer.h"

#include "host/db/builder.h"
#include "host/kel/blocksearch/index.h"
#include "host/kel/protocol.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the scorer on two small drawings that are indexed afresh for each fixture test, and checks
// its distance, weight and ranking rules on plain values. SetUp makes the drawings, their indexes
// and the two input files; args names the paths, and run starts a job and turns suggest.json into
// short texts. Everything passes through files in the work folder, so request and fileList change
// what the next run sees, and each job's output must be read before another overwrites it. The
// squares made here differ in size only, which fitting the picture evens out.
void square(TsDbDrawingBuilder& b, TsDbObjectId block, double side) {
    b.line({0, 0, 0}, {side, 0, 0}, block);
    b.line({side, 0, 0}, {side, side, 0}, block);
    b.line({side, side, 0}, {0, side, 0}, block);
    b.line({0, side, 0}, {0, 0, 0}, block);
}

// A file that is missing or does not parse fails the test with its path, but the caller still gets
// a value and goes on.
Json::Value readJson(const std::string& path) {
    Json::Value v;
    EXPECT_TRUE(tsKelParseJsonText(tsTestReadFile(path), v)) << path;
    return v;
}

// GoogleTest makes a new object for each test, so the list of encode files starts empty and SetUp
// can simply append to it.
class BlockScorer : public ::testing::Test {
protected:
    void SetUp() override {
        // The indexes have to lie beside the drawings, because the path of the target picture is
        // put together from that layout.
        TsRxVariablesDictionary::get()->getVariable(u"BLOCKINDEXINGLOCAL")->setValue(TsVarValue::ofShort(0));
        lib = tsTestMakeFolder("lib");
        work = tsTestMakeFolder("work");
        {
            TsDbDatabase db;
            TsDbDrawingBuilder b(&db);
            // The first drawing gives three candidates and the second two, which is where the
            // count of five in the tests comes from. A/B has no picture but is still a candidate,
            // as the scorer works from the encode files.
            square(b, b.block(u"SQUARE"), 10);
            b.circle({0, 0, 0}, 5, b.block(u"ROUND"));
            b.line({0, 0, 0}, {1, 1, 0}, b.block(u"A/B"));
            ASSERT_EQ(db.saveAs(TsString(lib + "/a.dwg")), Tsro::eOk);
        }
        {
            TsDbDatabase db;
            TsDbDrawingBuilder b(&db);
            square(b, b.block(u"Square"), 3);
            square(b, b.block(u"BOX"), 20);
            ASSERT_EQ(db.saveAs(TsString(lib + "/b.dwg")), Tsro::eOk);
        }
        // This order is also the order of the file list, and so decides that a.dwg comes before
        // b.dwg when distances are equal.
        for (const char* d : {"/a.dwg", "/b.dwg"}) {
            TsBlockIndexOutcome outcome;
            TsString error;
            ASSERT_TRUE(tsBlockIndexDrawing(TsString(lib + d), outcome, error)) << error.toUtf8();
            encodes.push_back(outcome.folder.toUtf8() + "/encode.cbor");
            tsTestSaveFuzzSeed("encode_cbor", tsTestReadFile(encodes.back()));
        }
        // The target is the picture the index itself wrote for SQUARE, so its shape distance to
        // all three squares is 0.
        targetSvg = lib + "/.blocksMetadata/" + tsBlockIndexVersion().toUtf8() + "/a.dwg/SVG/SQUARE.svg";
        request(targetSvg, "square");
        fileList(encodes);
    }

    void request(const std::string& svg, const std::string& name) {
        Json::Value r;
        r["shape"].append(svg);
        // An empty name leaves "text" out altogether, which is how a search without a name is put.
        if (!name.empty()) r["text"].append(name);
        tsTestWriteFile(work + "/request.json", tsKelJsonText(r));
    }
    void fileList(const std::vector<std::string>& files) {
        Json::Value l;
        // The explicit array type makes an empty list come out as [] and not as null.
        l["files"] = Json::Value(Json::arrayValue);
        for (const auto& f : files) l["files"].append(f);
        tsTestWriteFile(work + "/filelist.json", tsKelJsonText(l));
    }

    // Threshold and TopK are texts, which lets the failure tests pass "nan", "0.3x" or nothing at
    // all. The arguments are filled in by position and are all texts, so the compiler would not
    // notice two of them swapped.
    TsBlockSuggestArguments args(const char16_t* method, const char16_t* threshold = u"1.000000",
                                 const char16_t* topK = u"100") {
        return {TsString(work + "/request.json"), TsString(work + "/filelist.json"), TsString(work + "/encode.json"),
                TsString(work + "/suggest.json"), u"2.2", threshold, topK, method};
    }

    // The results as "name@file:distance" texts.
    std::vector<std::string> run(const TsBlockSuggestArguments& a) {
        TsString error;
        EXPECT_TRUE(tsBlockSuggestRun(a, TsString(work), error)) << error.toUtf8();
        Json::Value result = readJson(work + "/suggest.json");
        std::vector<std::string> out;
        for (const Json::Value& b : result["blocks"]) {
            char d[32];
            // Four decimals hide the rounding of the weighted sums, so results can be compared as
            // texts.
            std::snprintf(d, sizeof d, "%.4f", b["distOrScore"].asDouble());
            std::string file = b["dwgPath"].asString();
            // Keeps the last five characters, just enough for "a.dwg" or "b.dwg". A path shorter
            // than five would wrap the subtraction, and substr would throw.
            out.push_back(b["name"].asString() + "@" + file.substr(file.size() - 5) + ":" + d);
        }
        return out;
    }

    std::string lib, work, targetSvg;
    std::vector<std::string> encodes;
};

}  // namespace

TEST(BlockScorerRules, NameDistances) {
    struct Case {
        const char16_t *a, *b;
        double d;
    };
    // The values fit the number of edits, ignoring case, divided by the longer length: "square" to
    // "round" takes 5 edits over 6 letters. The emoji counts as two UTF-16 units, so removing it
    // from a text of three gives 2/3. An empty name is at distance 1 from everything, even from
    // another empty one.
    const Case cases[] = {
        {u"square", u"SQUARE", 0},       {u"square", u"box", 1},       {u"square", u"round", 5.0 / 6},
        {u"CHAIR", u"chairs", 1.0 / 6},  {u"", u"x", 1},               {u"x", u"", 1},
        {u"", u"", 1},                   {u"T\u00dcR", u"t\u00fcr", 0}, {u"a\U0001F600", u"a", 2.0 / 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tsBlockNameDistance(c.a, c.b), c.d, 1e-12) << TsString(c.a).toUtf8() << " / " << TsString(c.b).toUtf8();
}

TEST(BlockScorerRules, ShapeDistancesAndWeights) {
    TsBlockShapeGrid a, b, empty;
    a.set(0, 0);
    a.set(1, 0);
    b.set(1, 0);
    b.set(2, 0);
    EXPECT_DOUBLE_EQ(tsBlockShapeDistance(a, a), 0);
    // The grids share one cell out of three set in either, so the distance is 1 - 1/3.
    EXPECT_DOUBLE_EQ(tsBlockShapeDistance(a, b), 1 - 1.0 / 3);
    EXPECT_DOUBLE_EQ(tsBlockShapeDistance(a, empty), 1);
    // Two empty grids have no cells to divide by. Distance 1 keeps an empty picture from passing
    // as a perfect match.
    EXPECT_DOUBLE_EQ(tsBlockShapeDistance(empty, empty), 1);
    struct Case {
        const char16_t* method;
        bool named;
        bool ok;
        double ws, wt;
    };
    // Without a target name, "adaptive" moves its whole weight to the shape, while "text" keeps
    // weighing the name alone. Method names are compared with their case.
    const Case cases[] = {
        {u"shape", true, true, 1, 0},     {u"text", true, true, 0, 1},      {u"adaptive", true, true, 0.8, 0.2},
        {u"adaptive", false, true, 1, 0}, {u"text", false, true, 0, 1},     {u"Adaptive", true, false, 0, 0},
        {u"", true, false, 0, 0},         {u"ml", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // No expected weight is negative, so a weight the function left unset would show for an
        // accepted method.
        double ws = -1, wt = -1;
        EXPECT_EQ(tsBlockSuggestWeights(c.method, c.named, ws, wt), c.ok) << TsString(c.method).toUtf8();
        if (c.ok) {
            EXPECT_TRUE(ws == c.ws && wt == c.wt) << TsString(c.method).toUtf8();
        }
    }
}

TEST(BlockScorerRules, RankByDistanceThenFileThenIndex) {
    // The members are file, index, order and distance. Here order is just the position in this
    // list, so each expected result reads as a list of positions.
    std::vector<TsBlockSuggestScored> s = {
        {1, 0, 0, 0.5}, {0, 1, 1, 0.2}, {0, 0, 2, 0.2}, {2, 0, 3, 0.2}, {0, 2, 4, 0.9}, {0, 3, 5, NAN},
    };
    auto order = [](const std::vector<TsBlockSuggestScored>& r) {
        std::vector<size_t> o;
        for (const auto& x : r) o.push_back(x.order);
        return o;
    };
    // Three entries tie at 0.2: position 2 is file 0 index 0, position 1 is file 0 index 1, and
    // position 3 is file 2. Then come 0.5 and 0.9, and the NAN is dropped.
    EXPECT_EQ(order(tsBlockSuggestRank(s, 1, 100)), (std::vector<size_t>{2, 1, 3, 0, 4}));
    EXPECT_EQ(order(tsBlockSuggestRank(s, 0.5, 100)), (std::vector<size_t>{2, 1, 3, 0})) << "up to the threshold";
    // Three entries lie on the threshold and count as within it. The limit of 2 then cuts the one
    // from file 2, so sorting has to come before cutting.
    EXPECT_EQ(order(tsBlockSuggestRank(s, 0.2, 2)), (std::vector<size_t>{2, 1}));
    EXPECT_TRUE(tsBlockSuggestRank(s, 0.1, 100).empty());
    EXPECT_TRUE(tsBlockSuggestRank(s, 1, 0).empty());
    // A negative count gives nothing. Turned into an unsigned size, it would let all candidates
    // through.
    EXPECT_TRUE(tsBlockSuggestRank(s, 1, -2).empty());
    EXPECT_EQ(tsBlockSuggestRank(s, 1e300, 1000000).size(), 5u) << "beyond the candidates: all of them";
}

TEST_F(BlockScorer, EachMethodOverTheIndexes) {
    EXPECT_EQ(run(args(u"shape", u"0")), (std::vector<std::string>{"SQUARE@a.dwg:0.0000", "Square@b.dwg:0.0000",
                                                                  "BOX@b.dwg:0.0000"}))
        << "Threshold 0: the equal shapes, ties in file and index order";
    EXPECT_EQ(run(args(u"text", u"0.5")), (std::vector<std::string>{"SQUARE@a.dwg:0.0000", "Square@b.dwg:0.0000"}));
    auto adaptive = run(args(u"adaptive", u"0.3"));
    // BOX has the same shape but a name with nothing in common, so its distance is 0.8 * 0 + 0.2 *
    // 1 = 0.2.
    EXPECT_EQ(adaptive, (std::vector<std::string>{"SQUARE@a.dwg:0.0000", "Square@b.dwg:0.0000", "BOX@b.dwg:0.2000"}));
    EXPECT_EQ(run(args(u"adaptive", u"1", u"1")), (std::vector<std::string>{"SQUARE@a.dwg:0.0000"}));
    EXPECT_TRUE(run(args(u"adaptive", u"1", u"0")).empty());
    EXPECT_TRUE(run(args(u"adaptive", u"1", u"-2")).empty());
    // This has to stay the last run before the files are read: the checks below expect its
    // weights, its five candidates and its TopK of 99.
    EXPECT_EQ(run(args(u"adaptive", u"1", u"99")).size(), 5u);

    // The result's members, "dwgPath" from the file that holds it.
    Json::Value result = readJson(work + "/suggest.json");
    const Json::Value& first = result["blocks"][0];
    EXPECT_EQ(first["dwgPath"].asString(), lib + "/a.dwg");
    EXPECT_EQ(first["dwgPathHash"].asString(), tsBlockIndexPathHash(TsString(lib + "/a.dwg")));
    EXPECT_EQ(first["index"].asInt(), 0);
    EXPECT_EQ(first["code"].asString().size(), 16u);
    EXPECT_FALSE(first["handle"].asString().empty());
    EXPECT_DOUBLE_EQ(first["shapeWeight"].asDouble(), 0.8);
    EXPECT_DOUBLE_EQ(first["textWeight"].asDouble(), 0.2);
    // The target's encoding, and the report with every argument and distance.
    Json::Value encoding = readJson(work + "/encode.json");
    EXPECT_EQ(encoding["code"].asString(), first["code"].asString()) << "the target is the same picture";
    EXPECT_EQ(encoding["name"].asString(), "square");
    Json::Value report = readJson(work + "/report.json");
    EXPECT_EQ(report["arguments"]["TopK"].asString(), "99");
    EXPECT_EQ(report["arguments"]["Method"].asString(), "adaptive");
    EXPECT_EQ(report["arguments"]["EncodeFile"].asString(), work + "/encode.json");
    EXPECT_EQ(report["candidates"].size(), 5u);
    EXPECT_EQ(report["skipped"].size(), 0u);

    // Without a target name, adaptive weighs the shape alone.
    request(targetSvg, "");
    Json::Value none;
    // Only the file this run writes matters here. The weight of 1.0 instead of 0.8 shows that the
    // missing name was noticed.
    run(args(u"adaptive", u"1", u"1"));
    EXPECT_DOUBLE_EQ(readJson(work + "/suggest.json")["blocks"][0]["shapeWeight"].asDouble(), 1.0);
}

TEST_F(BlockScorer, BadEncodeFilesAreSkippedAndNamed) {
    std::string good = tsTestReadFile(encodes[0]);
    std::string shortGrid = good;
    size_t at = shortGrid.rfind(std::string("\x58\x80", 2));
    // The header now says 127 bytes and one byte is dropped to match, so the file is well-formed
    // CBOR and fails on the grid's size alone.
    shortGrid[at + 1] = '\x7f';
    shortGrid.pop_back();
    // The cut of seven bytes falls inside the last grid, after the earlier blocks have been read
    // whole. The "huge" case declares 2^27 blocks in a file of 13 bytes.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 7)},
        {"notmap", std::string("\x82\x01\x02", 3)},
        {"shortgrid", shortGrid},
        {"huge", std::string("\xa1\x66" "blocks\x9a\x08\x00\x00\x00", 13)},
    };
    std::vector<std::string> files;
    for (const auto& [name, bytes] : bad) {
        files.push_back(work + "/" + name + ".cbor");
        tsTestWriteFile(files.back(), bytes);
    }
    files.push_back(work + "/missing.cbor");
    files.push_back(work);  // a folder
    files.push_back(encodes[1]);
    fileList(files);
    // The damaged copies stem from a.dwg, yet none of its blocks may turn up, not even those
    // standing before the damage. The one good file at the end of the list is still scored.
    EXPECT_EQ(run(args(u"shape", u"0")), (std::vector<std::string>{"Square@b.dwg:0.0000", "BOX@b.dwg:0.0000"}));
    Json::Value skipped = readJson(work + "/report.json")["skipped"];
    ASSERT_EQ(skipped.size(), 7u);
    for (Json::ArrayIndex i = 0; i < 7; ++i) {
        // Skipped files are reported in the order of the list, so position i is the same in both.
        // The good file comes last and does not shift them.
        EXPECT_EQ(skipped[i]["file"].asString(), files[i]);
        EXPECT_FALSE(skipped[i]["reason"].asString().empty());
    }
    EXPECT_EQ(skipped[4]["reason"].asString(), "a count exceeds the bytes left");
}

TEST_F(BlockScorer, FailedJobs) {
    struct Case {
        const char* what;
        TsBlockSuggestArguments a;
        std::string reason;
    };
    TsBlockSuggestArguments noList = args(u"shape");
    noList.fileList = TsString(work + "/none.json");
    // A number has to be used up to its last character and be finite, so "0.3x" and the empty text
    // fail as "nan" and "inf" do. The reason repeats the text as it was given.
    const Case cases[] = {
        {"another method", args(u"ml"), "unknown method: ml"},
        {"a threshold of nan", args(u"shape", u"nan"), "Threshold is no finite number: nan"},
        {"a threshold of inf", args(u"shape", u"inf"), "Threshold is no finite number: inf"},
        {"a threshold of text", args(u"shape", u"0.3x"), "Threshold is no finite number: 0.3x"},
        {"a TopK of inf", args(u"shape", u"1", u"-inf"), "TopK is no finite number: -inf"},
        {"an empty TopK", args(u"shape", u"1", u""), "TopK is no finite number: "},
        {"no file list", noList, "the file list " + work + "/none.json cannot be read"},
    };
    for (const Case& c : cases) {
        TsString error;
        EXPECT_FALSE(tsBlockSuggestRun(c.a, TsString(work), error)) << c.what;
        EXPECT_EQ(error.toUtf8(), c.reason) << c.what;
        // The report is written for a failed job too, with the same text the caller gets.
        EXPECT_EQ(readJson(work + "/report.json")["error"].asString(), c.reason) << c.what << ": the report says why";
    }
    // No first pair, or a target that does not read.
    for (const std::string& body : {std::string("{\"shape\":[],\"text\":[\"x\"]}"), std::string("{}"), std::string("[1]")}) {
        // Written by hand, as the request helper cannot make an empty shape list or a body that is
        // no object.
        tsTestWriteFile(work + "/request.json", body);
        TsString error;
        EXPECT_FALSE(tsBlockSuggestRun(args(u"shape"), TsString(work), error)) << body;
    }
    request(work + "/missing.svg", "x");
    TsString error;
    EXPECT_FALSE(tsBlockSuggestRun(args(u"shape"), TsString(work), error));
    EXPECT_NE(error.toUtf8().find("the target"), std::string::npos) << error.toUtf8();
    // No job in this test succeeds before this line, so a result file could only come from a
    // failed one. A successful run added above would break the check.
    EXPECT_FALSE(tsPalExists(TsString(work + "/suggest.json"))) << "a failed job writes no result";
}
