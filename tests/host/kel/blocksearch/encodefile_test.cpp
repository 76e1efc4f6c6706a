// The block index's encode files: written by libcbor, read by a streaming reader that refuses what
// is not one whole encode file before it allocates for it.

#include "host/kel/blocksearch/encodefile.h"

#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Drives the encode file's writer and reader with small made-up data, first through a file on
// disk, then through bytes in memory, some of them damaged. sample builds three blocks, bytesOf
// turns such a file into CBOR, and withBlocks wraps hand-written bytes so that a case reaches the
// code reading the blocks. The refusal cases compare the reason word for word, so rewording a
// message in the decoder means changing the table here too. The written and the damaged bytes are
// also saved as fuzz seeds.
TsBlockEncodeFile sample(bool withPath) {
    TsBlockEncodeFile f;
    f.version = "2.2";
    f.pathHash = "0123456789ABCDEF0123456789ABCDEF01234567";
    if (withPath) f.dwgPath = "/lib/doors.dwg";
    for (int i = 0; i < 3; ++i) {
        TsBlockIndexEntry e;
        // The middle name holds a two-byte UTF-8 letter, a space and angle brackets, so the round
        // trip shows that names come back byte for byte.
        e.name = i == 1 ? "T\xc3\xbcr <1>" : "B" + std::to_string(i);
        e.handle = std::to_string(20 + i);
        e.index = static_cast<std::uint64_t>(i);
        // A different cell for each block keeps the three grids apart, so swapped blocks would be
        // noticed. The cell has to be set before the code is taken, as the code is derived from
        // the grid.
        e.grid.set(i, i);
        e.code = e.grid.code();
        f.blocks.push_back(e);
    }
    return f;
}

std::string bytesOf(const TsBlockEncodeFile& f) {
    std::string b;
    EXPECT_TRUE(tsBlockEncodeToCbor(f, b));
    return b;
}

// A map of one pair, "blocks" -> the given CBOR bytes.
std::string withBlocks(const std::string& blocks) { return std::string("\xa1\x66" "blocks", 8) + blocks; }

}  // namespace

TEST(BlockEncodeFile, WritesAndReadsBack) {
    // Without a path, the comparison of dwgPath below checks that an absent path comes back
    // absent, not as an empty text.
    for (bool withPath : {false, true}) {
        TsBlockEncodeFile f = sample(withPath);
        std::string path = tsTestMakeFolder(withPath ? "beside" : "cache") + "/encode.cbor";
        TsString error;
        ASSERT_TRUE(tsBlockWriteEncodeFile(TsString(path), f, error)) << error.toUtf8();
        tsTestSaveFuzzSeed("encode_cbor", tsTestReadFile(path));
        TsBlockEncodeFile back;
        ASSERT_TRUE(tsBlockReadEncodeFile(TsString(path), back, error)) << error.toUtf8();
        EXPECT_EQ(back.version, "2.2");
        EXPECT_EQ(back.pathHash, f.pathHash);
        EXPECT_EQ(back.dwgPath, f.dwgPath);
        ASSERT_EQ(back.blocks.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back.blocks[i].name, f.blocks[i].name);
            EXPECT_EQ(back.blocks[i].handle, f.blocks[i].handle);
            EXPECT_EQ(back.blocks[i].index, i);
            EXPECT_EQ(back.blocks[i].code, f.blocks[i].code);
            EXPECT_EQ(back.blocks[i].grid, f.blocks[i].grid);
        }
        std::vector<TsString> left = tsPalListFolder(tsPalParentFolder(TsString(path)));
        EXPECT_EQ(left.size(), 1u) << "no temporary file is left beside it";
    }
    // No blocks at all is an encode file too.
    TsBlockEncodeFile empty;
    empty.version = "2.2";
    TsBlockEncodeFile back;
    TsString error;
    // The writer has to put out "blocks" even for an empty list, because a map without that key is
    // refused, as the case "no blocks" below shows.
    EXPECT_TRUE(tsBlockDecodeCbor(bytesOf(empty), back, error)) << error.toUtf8();
    EXPECT_TRUE(back.blocks.empty());
}

TEST(BlockEncodeFile, BadFilesAreRefusedWithAReason) {
    const std::string good = bytesOf(sample(true));
    std::string shortGrid = good;
    // The last block's grid: its byte-string header 0x58 0x80 (128 bytes) at the end of the file.
    size_t at = shortGrid.rfind(std::string("\x58\x80", 2));
    // Going on with npos would wrap at + 1 round to 0 and change the first byte of the file
    // instead.
    ASSERT_NE(at, std::string::npos);
    // 0x7f declares 127 bytes, and dropping the last byte leaves just 127. Header and content
    // agree again, so the decoder meets a wrong grid size and not bytes left over at the end.
    shortGrid[at + 1] = '\x7f';
    shortGrid.pop_back();
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Byte strings with a zero in them need their length given, or the text would stop at the
    // zero. Literals are split where a hex escape would swallow the next letter, as in "\x66"
    // "blocks". The nested arrays sit under the unknown key "z", so the depth limit must hold for
    // skipped values too.
    const Case cases[] = {
        {"empty", "", "it is empty"},
        {"truncated", good.substr(0, good.size() / 2), "it ends early"},
        {"one byte short", good.substr(0, good.size() - 1), "it ends early"},
        {"not a map", std::string("\x83\x01\x02\x03", 4), "it is not a map"},
        {"a text", std::string("\x63" "abc", 4), "it is not a map"},
        {"a short grid", shortGrid, "a block's grid is not 128 bytes"},
        // 5 bytes declaring 2^27 items: no gigabyte is ever asked for.
        {"a huge array", withBlocks(std::string("\x9a\x08\x00\x00\x00", 5)), "a count exceeds the bytes left"},
        {"a huge map", std::string("\xbb\x00\x00\x00\x00\x10\x00\x00\x00", 9), "a count exceeds the bytes left"},
        {"a huge string", std::string("\xa1\x7b\x00\x00\x00\x01\x00\x00\x00\x00", 10), "it ends early"},
        {"an indefinite array", withBlocks(std::string("\x9f\xff", 2)), "an indefinite length is not read"},
        {"blocks not an array", withBlocks(std::string("\x01", 1)), "the blocks are no array"},
        {"a block not a map", withBlocks(std::string("\x81\x01", 2)), "a block is no map"},
        {"a block without grid", withBlocks(std::string("\x81\xa1\x64name\x61x", 9)), "a block has no name or no grid"},
        {"no blocks", std::string("\xa1\x67version\x63" "2.2", 13), "it has no blocks"},
        {"a number key", std::string("\xa1\x01\x02", 3), "a key is no text"},
        {"bytes after the end", good + std::string("\x00", 1), "bytes follow its end"},
        {"reserved byte", std::string("\x1c", 1), "it is no CBOR"},
        {"deep nesting", withBlocks(std::string("\x81\xa2\x64name\x61x\x61z") + std::string(100, '\x81') + "\x01"),
         "it nests too deep"},
    };
    for (const Case& c : cases) {
        TsBlockEncodeFile f;
        // The decoder must clear what the caller's object held before, or this text would survive
        // the refusal.
        f.version = "left over";
        TsString error;
        EXPECT_FALSE(tsBlockDecodeCbor(c.bytes, f, error)) << c.what;
        EXPECT_EQ(error.toUtf8(), c.reason) << c.what;
        EXPECT_TRUE(f.blocks.empty() && f.version.empty()) << c.what << ": nothing half read is kept";
        tsTestSaveFuzzSeed("encode_cbor", c.bytes);
    }
    // Unknown keys are skipped, known ones still read.
    std::string extra = std::string("\xa2\x65" "extra\x82\x01\xa1\x61k\x62vv") + "\x66" "blocks\x80";
    TsBlockEncodeFile f;
    TsString error;
    // The map holds two pairs: "extra" with [1, {"k": "vv"}], which has to be stepped over whole,
    // nested map included, and then "blocks" with an empty array.
    EXPECT_TRUE(tsBlockDecodeCbor(extra, f, error)) << error.toUtf8();
}

TEST(BlockEncodeFile, OnlyRegularFilesAreRead) {
    std::string folder = tsTestMakeFolder("encodes");
    TsBlockEncodeFile f;
    TsString error;
    EXPECT_FALSE(tsBlockReadEncodeFile(TsString(folder), f, error));
    EXPECT_EQ(error.toUtf8(), "it is no regular file");
    EXPECT_FALSE(tsBlockReadEncodeFile(TsString(folder + "/missing.cbor"), f, error));
    EXPECT_FALSE(error.isEmpty());
}
