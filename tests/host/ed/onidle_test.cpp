/*
 * Exercises the list of idle handlers, the waits that deliver idle messages while they sleep, and
 * the line reader that delivers them as it reads. The handlers append their names to one global
 * trace, which the tests compare with the expected order of calls. Two wait sources built on pipes
 * stand in for real pending work, one that a handler can drain and one that stays ready. Handlers
 * and sources are registered globally and outlive a test, so whatever a test registers has to be
 * taken out again before it ends.
 */
#include "host/ed/fdlines.h"
#include "host/ed/onidle.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The trace shared by the handlers. Handlers::SetUp empties it, but a test outside that fixture
// has to clear it itself.
std::vector<std::string> gCalls;
void handlerA() { gCalls.push_back("A"); }
void handlerB() { gCalls.push_back("B"); }
void handlerC() { gCalls.push_back("C"); }
void removesB() {
    gCalls.push_back("removesB");
    tsedRemoveOnIdleWinMsg(&handlerB);
}
void removesItselfAddsC() {
    gCalls.push_back("self");
    tsedRemoveOnIdleWinMsg(&removesItselfAddsC);
    tsedRegisterOnIdleWinMsg(&handlerC);
}
void nests() {
    gCalls.push_back("nests");
    tsedDeliverIdleMessage();  // not delivered: no handler runs inside itself
}

struct Handlers : ::testing::Test {
    void SetUp() override { gCalls.clear(); }
    // Removing a handler that was not registered only returns false, so the whole list can be
    // tried. servesTheSource and waitsInside are not in it, which is why their tests remove them
    // by hand.
    void TearDown() override {
        for (auto fn : {&handlerA, &handlerB, &handlerC, &removesB, &removesItselfAddsC, &nests})
            tsedRemoveOnIdleWinMsg(fn);
    }
};

}  // namespace

TEST_F(Handlers, EachRunsOncePerIdleMessageInOrder) {
    EXPECT_TRUE(tsedRegisterOnIdleWinMsg(&handlerA));
    EXPECT_FALSE(tsedRegisterOnIdleWinMsg(&handlerA)) << "once per function";
    EXPECT_FALSE(tsedRegisterOnIdleWinMsg(nullptr));
    EXPECT_TRUE(tsedRegisterOnIdleWinMsg(&handlerB));
    // The duplicate and the null were refused without taking a place, so four calls leave two
    // entries.
    EXPECT_EQ(tsedOnIdleWinMsgCount(), 2u);
    tsedDeliverIdleMessage();
    tsedDeliverIdleMessage();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_TRUE(tsedRemoveOnIdleWinMsg(&handlerA));
    EXPECT_FALSE(tsedRemoveOnIdleWinMsg(&handlerA));
    EXPECT_FALSE(tsedIsOnIdleWinMsgRegistered(&handlerA));
}

TEST_F(Handlers, RemovalAndRegistrationDuringAPassAreSafe) {
    tsedRegisterOnIdleWinMsg(&removesB);
    tsedRegisterOnIdleWinMsg(&handlerB);
    tsedRegisterOnIdleWinMsg(&removesItselfAddsC);
    tsedRegisterOnIdleWinMsg(&nests);
    tsedDeliverIdleMessage();
    // removesB takes handlerB out before its turn, so B is missing. handlerC, added in the middle
    // of the pass, has to wait for the next one.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"removesB", "self", "nests"}));
    gCalls.clear();
    tsedDeliverIdleMessage();
    // The handler that removed itself is gone, and C was appended, so it runs after nests.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"removesB", "nests", "C"}));
}

namespace {
// A wait source with a pipe: readable means work for the idle message, which drains it.
struct PipeSource : TsEdIdleWaitSource {
    int fds[2] = {-1, -1};
    // Set by the test and not derived from the pipe, so the source can claim work while nothing is
    // readable.
    int work = 0;
    PipeSource() { EXPECT_EQ(pipe(fds), 0); }
    // The source leaves the wait list before its descriptors are closed, otherwise a later wait
    // could poll closed or reused numbers through a dead object.
    ~PipeSource() override {
        tsedRemoveIdleWaitSource(this);
        close(fds[0]);
        close(fds[1]);
    }
    void addPollDescriptors(std::vector<pollfd>& out, int&) override { out.push_back(pollfd{fds[0], POLLIN, 0}); }
    bool hasIdleWork() const override { return work > 0; }
};
PipeSource* gSource = nullptr;
// Takes one byte and one unit of work per idle message, so work of 3 needs three messages. The
// pipe blocks when empty, so there must be as many bytes as units of work.
void servesTheSource() {
    char c;
    if (gSource && read(gSource->fds[0], &c, 1) == 1) --gSource->work;
}
}  // namespace

TEST_F(Handlers, TheWaitSleepsOnTheSourcesAndEndsWhenTheirWorkIsDone) {
    PipeSource source;
    gSource = &source;
    tsedAddIdleWaitSource(&source);
    // Work no handler serves: the wait does not hang.
    source.work = 1;
    tsedWaitWhileIdleWork();
    // Nothing lowered the count, so the wait gave up with the work still pending.
    EXPECT_TRUE(tsedHasIdleWork());
    tsedRegisterOnIdleWinMsg(&servesTheSource);
    source.work = 3;
    ASSERT_EQ(write(source.fds[1], "xyz", 3), 3);
    tsedWaitWhileIdleWork();
    EXPECT_FALSE(tsedHasIdleWork());
    tsedRemoveOnIdleWinMsg(&servesTheSource);
    gSource = nullptr;
}

TEST_F(Handlers, AWaitOnADescriptorSaysWhenItIsReady) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    tsedRegisterOnIdleWinMsg(&handlerA);
    // A time-out of 0 on an empty pipe reports not ready, yet handlerA has run once by then.
    EXPECT_FALSE(tsedWaitForIdle(p[0], 0));
    ASSERT_EQ(write(p[1], "x", 1), 1);
    EXPECT_TRUE(tsedWaitForIdle(p[0], 100));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "A"})) << "each wait delivers one idle message";
    close(p[0]);
    close(p[1]);
}

TEST(FdLines, LinesOfAPipeWithAnIdleMessageBeforeEach) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string input = "first\r\nsecond;still second\n\nlast without end";
    ASSERT_EQ(write(p[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the write end closed, the reader meets the end of the input after the buffered bytes.
    // Left open, the last read would block forever.
    close(p[1]);
    gCalls.clear();
    tsedRegisterOnIdleWinMsg(&handlerA);
    TsEdFdLineReader reader(p[0]);
    std::vector<std::string> lines;
    for (std::string l; reader.nextLine(l);) lines.push_back(l);
    // The carriage return goes with its line feed, a semicolon does not split, an empty line is
    // kept, and the tail without a line feed still counts as a line.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second;still second", "", "last without end"}));
    // A lower bound only, because reads that yield no line may deliver messages too.
    EXPECT_GE(gCalls.size(), lines.size());
    tsedRemoveOnIdleWinMsg(&handlerA);
    close(p[0]);
}

TEST(FdLines, AnOverlongLineIsCutAndTheNextOneKept) {
    std::string path = TsTestProcessFolder::path() + "/long.txt";
    std::string big(TsEdFdLineReader::kMaxLine + 100, 'x');
    tsTestWriteFile(path, big + "\nnext\n");
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // The reader works on the descriptor while f still owns it, so fclose comes last.
    TsEdFdLineReader reader(fileno(f));
    std::string line;
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_EQ(line.size(), TsEdFdLineReader::kMaxLine);
    ASSERT_TRUE(reader.nextLine(line));
    // The 100 characters over the limit are dropped up to the line feed. They do not come back as
    // a line of their own.
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(reader.nextLine(line));
    fclose(f);
}

namespace {
struct AlwaysReady : TsEdIdleWaitSource {
    int fds[2] = {-1, -1};
    AlwaysReady() {
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], "x", 1), 1);  // never drained: always ready
    }
    ~AlwaysReady() override {
        tsedRemoveIdleWaitSource(this);
        close(fds[0]);
        close(fds[1]);
    }
    void addPollDescriptors(std::vector<pollfd>& out, int&) override {
        ++asked;
        out.push_back(pollfd{fds[0], POLLIN, 0});
    }
    bool hasIdleWork() const override { return true; }
    // Counts how often a wait collected descriptors, so an unchanged value proves that the source
    // was left out.
    int asked = 0;
};
AlwaysReady* gReady = nullptr;
bool gWaitedInside = false;
void waitsInside() {
    // A handler that waits (a command reading its input): the sources, which only an idle message
    // serves, are not polled, so it truly sleeps until its own descriptor or the time-out.
    int before = gReady->asked;
    gWaitedInside = !tsedWaitForIdle(-1, 1) && gReady->asked == before;
    tsedWaitWhileIdleWork();  // returns at once inside a handler
}
}  // namespace

TEST_F(Handlers, AWaitInsideAHandlerDoesNotSpinOnTheSources) {
    AlwaysReady ready;
    gReady = &ready;
    tsedAddIdleWaitSource(&ready);
    tsedRegisterOnIdleWinMsg(&waitsInside);
    tsedDeliverIdleMessage();
    EXPECT_TRUE(gWaitedInside);
    // The handler goes first, because waitsInside uses gReady without a null check.
    tsedRemoveOnIdleWinMsg(&waitsInside);
    gReady = nullptr;
}
