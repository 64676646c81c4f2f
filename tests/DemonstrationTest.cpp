#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "CountingAllocator.h"
#include "DemonstrationStory.h"
#include "FileBytes.h"
#include "GbkText.h"
#include "LearnerWords.h"
#include "ReadableBytes.h"
#include "RowName.h"

namespace {

using std::chrono::milliseconds;

const std::string kProgram = RESUME_CLONE_PROGRAM;
// The program built with an allocator that counts its blocks and fails on
// request (tests/support/CountedProgram.cpp says how it is told and what it reports).
const std::string kCountedProgram = RESUME_CLONE_COUNTED_PROGRAM;
const std::string kWriteFailure = InTextMode("resume-clone: cannot write to standard output\n");
const std::string kMemoryExhausted = InTextMode("resume-clone: memory exhausted\n");

// The six lines of the demonstration, as raw bytes with LF line ends.
std::string Fixture()
{
    return FileBytes(RESUME_CLONE_FIXTURES "/demonstration.out");
}

// The six lines as the program writes them on this system.
std::string ExpectedOutput()
{
    return InTextMode(Fixture());
}

// Whether the program ran without a sanitizer's report. In a sanitized
// build the program that the tests run is sanitized, and its report of a
// mistake says what the learner did and where, in the learner's words
// (support/SanitizerReport.cpp), with the file that keeps the sanitizer's
// whole report: a test shows those words.
std::size_t SanitizerWordsIn(const std::string& error)
{
    const std::size_t marker = error.find("Sanitizer== ");
    return marker == std::string::npos ? marker : error.rfind("==", marker);
}

testing::AssertionResult NoSanitizerReport(const Outcome& outcome)
{
    const std::size_t words = SanitizerWordsIn(outcome.error);
    if (words == std::string::npos) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << learner_words::Words("sanitizer-stopped",
                                                               {testing::PrintToString(outcome.exit)})
                                       << "\n"
                                       << outcome.error.substr(words);
}

// What the counted build of the program says of a run like this one, where
// no sanitizer watched it: its allocator stops a block deleted twice or
// given to the wrong form of delete, and names a deleted block that is
// used, and it records that for the verdict itself. Empty when it says
// nothing of new and delete.
std::string CountedWords()
{
    const std::string said = RunToEnd(kCountedProgram, {}, {}, Wire::Null).error;
    const std::size_t words = said.find(learner_words::Opening("alloc-prefix"));
    return words == std::string::npos ? "" : said.substr(words, said.find('\n', words) - words);
}

// Whether the program printed the six lines. When it did not, the words say
// which résumé's field is wrong and which statement of app/main.cpp sets
// it, and the verdict hears of it; unless a sanitizer stopped the run, the
// run crashed, or (in a build without sanitizers) its counted build finds a
// mistake of new and delete, which makes any output what it happens to be.
testing::AssertionResult SameDemonstration(const Outcome& outcome)
{
    testing::AssertionResult same = SameBytes(ExpectedOutput(), outcome.output);
    if (same || SanitizerWordsIn(outcome.error) != std::string::npos || outcome.exit.how != Exit::How::Exited) {
        return same;
    }
#if !defined(RESUME_CLONE_ADDRESS_SANITIZER)
    if (const std::string counted = CountedWords(); !counted.empty()) {
        return testing::AssertionFailure() << learner_words::Words("output-after-memory", {counted}) << "\n"
                                           << same.message();
    }
#endif
    std::string words;
    for (const auto& mistake :
         demonstration_story::Mistakes(ExpectedOutput(), outcome.output, RESUME_CLONE_APP_SOURCE)) {
        learner_words::Record(learner_words::Rank::Output, mistake.key.c_str(), (mistake.words + "\n").c_str(), "");
        words += mistake.words + "\n";
    }
    return testing::AssertionFailure() << words << same.message();
}

// What a learner reads beside a crash of the program that no sanitizer
// reported (a build without one): what its counted build, run once more,
// says of the same run; otherwise the crash itself, recorded for the verdict.
std::string IfCrashed(const Outcome& outcome)
{
    if (outcome.exit.how != Exit::How::Killed || SanitizerWordsIn(outcome.error) != std::string::npos) {
        return "";
    }
    const std::string how = testing::PrintToString(outcome.exit);
    const std::string counted = CountedWords();
    if (!counted.empty()) {
        return learner_words::Words("program-crashed-counted", {how, counted});
    }
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
    std::string words = learner_words::Words("program-crashed", {how});
#else
    std::string words = learner_words::Words("program-crashed-plain", {how});
#endif
    learner_words::Record(learner_words::Rank::Crash, ("crash program " + how).c_str(), (words + "\n").c_str(), "");
    return words;
}

// The output of a child that prints and then waits: what comes until
// `count` bytes have come, the child has ended, or nothing more has come
// for a quarter of a second, so that a short output costs that much, not
// kRunLimit. The first byte may take long, as a first run under an
// emulator does; the rest come line by line at once.
std::string OutputUntilItStops(ChildProcess& child, std::size_t count)
{
    constexpr milliseconds kPause{250};
    std::string output = child.ReadOutput(1, kRunLimit);
    while (!output.empty() && output.size() < count) {
        const std::string more = child.ReadOutput(count - output.size(), kPause);
        if (more.empty()) {
            break;
        }
        output += more;
    }
    return output;
}

// How the program waits and ends, told for the verdict: what it did, and
// the statements of app/main.cpp that decide it (its reads of standard
// input, or its last return), as the mistake `key` or the one named. Not where a sanitizer or the counting
// allocator stopped it, which the run's own words tell.
testing::AssertionResult EndedAsTold(const char* key, const std::string& what, const std::vector<std::string>& pieces,
                                     ChildProcess& child, const std::string& mistake = "")
{
    // What the test read of standard error before may have held the
    // report's first line: any word of a tool's is enough.
    const std::string error = child.ReadError(std::string::npos, milliseconds(200));
    if (error.find("Sanitizer") == std::string::npos && error.find("==") == std::string::npos &&
        error.find("runtime error") == std::string::npos) {
        std::string statements = demonstration_story::StatementsHolding(RESUME_CLONE_APP_SOURCE, pieces);
        const std::string words = learner_words::Words(key, {what, statements});
        learner_words::Record(learner_words::Rank::Output, mistake.empty() ? key : mistake.c_str(),
                              (words + "\n").c_str(), "");
        return testing::AssertionFailure() << words;
    }
    return testing::AssertionFailure() << what;
}

// Whether the child is still running a while after its output, as one that
// waits for a character on standard input is.
testing::AssertionResult StillWaitsForInput(ChildProcess& child)
{
    constexpr milliseconds kWhile{300};
    const Exit exit = child.WaitForExit(kWhile);
    if (exit == Exit::Running(kWhile)) {
        return testing::AssertionSuccess();
    }
    if (exit.how != Exit::How::Exited) {
        return testing::AssertionFailure() << "ended without waiting for input: " << testing::PrintToString(exit);
    }
    // A return of main before its read of input ends it there.
    const auto reads = demonstration_story::LinesHolding(RESUME_CLONE_APP_SOURCE, {"std::cin"});
    const auto returns = demonstration_story::LinesHolding(RESUME_CLONE_APP_SOURCE, {"return "});
    if (!reads.empty() && !returns.empty() && returns.front().first < reads.front().first) {
        // The same mistake as the deletes that it skips, which the leak's
        // words key by that return.
        const auto& [line, code] = returns.front();
        const std::string skipped =
            "delete-after-return " + learner_words::Words("statement", {code, "app/main.cpp:" + std::to_string(line)});
        return EndedAsTold("exit-returns-early", testing::PrintToString(exit), {code}, child, skipped);
    }
    return EndedAsTold("exit-no-wait", testing::PrintToString(exit), {"std::cin"}, child);
}

// Whether the child, given its character, ends as it should.
testing::AssertionResult EndsWith(ChildProcess& child, const Exit& expected)
{
    const Exit exit = child.WaitForExit(kRunLimit);
    if (exit == expected) {
        return testing::AssertionSuccess();
    }
    if (exit.how == Exit::How::StillRunning) {
        return EndedAsTold("exit-still-running", testing::PrintToString(exit), {"std::cin"}, child);
    }
    if (exit.how != Exit::How::Exited) {
        return testing::AssertionFailure()
               << testing::PrintToString(exit) << ", where it should have " << testing::PrintToString(expected);
    }
    return EndedAsTold(
        "exit-wrong-status",
        learner_words::Words("exit-instead", {testing::PrintToString(exit), testing::PrintToString(expected)}),
        {"return "}, child);
}

// Whether bytes are GBK text: ASCII bytes, and pairs of a lead byte
// 0x81-0xFE and a trail byte 0x40-0xFE other than 0x7F.
testing::AssertionResult IsGbk(const std::string& bytes)
{
    constexpr unsigned kAsciiLast = 0x7F;
    constexpr unsigned kLeadFirst = 0x81;
    constexpr unsigned kLast = 0xFE;  // of a lead byte and of a trail byte
    constexpr unsigned kTrailFirst = 0x40;
    constexpr unsigned kNotATrail = 0x7F;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead <= kAsciiLast) {
            continue;
        }
        const unsigned trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0U;
        if (lead < kLeadFirst || lead > kLast || trail < kTrailFirst || trail == kNotATrail || trail > kLast) {
            return testing::AssertionFailure() << "not GBK at byte " << i << ":" << Hex(bytes, i);
        }
        ++i;
    }
    return testing::AssertionSuccess();
}

// The fixture's shape, whatever its names and companies: six GBK lines, each
// ended by LF alone, every second one the work experience. GoogleTest's
// assertions expand to more branches than the check of cognitive
// complexity allows in one function.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
TEST(DemonstrationTest, FixtureHoldsTheSixLines)
{
    const std::string fixture = Fixture();
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(fixture.back(), '\n') << "the last line has no LF";
    EXPECT_EQ(std::count(fixture.begin(), fixture.end(), '\n'), 6);
    EXPECT_EQ(fixture.find('\r'), std::string::npos) << "a line ends with CR LF: the fixture holds LF line ends";
    EXPECT_TRUE(IsGbk(fixture));
    std::istringstream lines(fixture);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        EXPECT_EQ(n % 2 == 0, line.rfind(kWorkExperienceLabel, 0) == 0) << "line " << n << ": " << Readable(line);
    }
}

TEST(DemonstrationTest, PrintsTheSixLinesAndExitsAtTheEndOfInput)
{
    const Outcome outcome = RunToEnd(kProgram, {}, {}, Wire::Null);
    EXPECT_TRUE(NoSanitizerReport(outcome));
    EXPECT_TRUE(SameDemonstration(outcome));
    EXPECT_EQ(outcome.exit, Exit::Status(0)) << IfCrashed(outcome);
    if (NoSanitizerReport(outcome)) {
        EXPECT_EQ(outcome.error, "");
    }
}

TEST(DemonstrationTest, ExitsAtOnceWhenInputIsClosed)
{
    const Outcome outcome = RunToEnd(kProgram, {}, {}, Wire::Closed);
    EXPECT_TRUE(NoSanitizerReport(outcome));
    EXPECT_TRUE(SameDemonstration(outcome));
    EXPECT_EQ(outcome.exit, Exit::Status(0)) << IfCrashed(outcome);
}

// Arguments and locale are not the program's business: none of them may
// change a byte.
struct Setting {
    const char* what;
    std::vector<std::string> arguments;
    std::string locale;  // the child runs with LC_ALL and LANG set to it, unless empty

    // How a failure message shows the row.
    friend void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.what; }
};

class DemonstrationSettingTest : public testing::TestWithParam<Setting> {};

TEST_P(DemonstrationSettingTest, ChangesNoByte)
{
    const Setting& setting = GetParam();
    for (const std::string& argument : setting.arguments) {
        if (const auto reason = CannotPass(argument)) {
            GTEST_SKIP() << *reason;
        }
    }
    std::vector<std::string> environment;
    if (!setting.locale.empty()) {
        if (const auto reason = CannotUseLocale(setting.locale)) {
            GTEST_SKIP() << *reason;
        }
        environment = {"LC_ALL=" + setting.locale, "LANG=" + setting.locale};
    }
    const Outcome outcome = RunToEnd(kProgram, setting.arguments, environment, Wire::Null);
    EXPECT_TRUE(NoSanitizerReport(outcome));
    EXPECT_TRUE(SameDemonstration(outcome));
    EXPECT_EQ(outcome.exit, Exit::Status(0)) << IfCrashed(outcome);
}

const std::array kSettings{Setting{"ManyArguments", {"--help", "-v", "a", "b", "c", "d", "e", "f", "g", "h"}, ""},
                           Setting{"EmptyArgument", {""}, ""},
                           Setting{"InvalidUtf8Argument", {"\xFF\xFE\xC3"}, ""},
                           Setting{"CLocale", {}, "C"},
                           Setting{"Utf8Locale", {}, "C.UTF-8"},
                           Setting{"GbkLocale", {}, "zh_CN.GBK"}};

INSTANTIATE_TEST_SUITE_P(ArgumentsAndLocales, DemonstrationSettingTest, testing::ValuesIn(kSettings), RowName());

TEST(DemonstrationTest, WaitsForOneCharacterAfterAllOutput)
{
    const std::string expected = ExpectedOutput();
    ChildProcess child(kProgram, {}, {}, Wire::Pipe, Wire::Pipe);

    EXPECT_TRUE(SameBytes(expected, OutputUntilItStops(child, expected.size())));
    ASSERT_TRUE(StillWaitsForInput(child));

    ASSERT_TRUE(child.Write("x"));
    EXPECT_TRUE(EndsWith(child, Exit::Status(0)));
    EXPECT_EQ(child.ReadOutput(1, milliseconds(1000)), "") << "wrote more after the wait";
}

// Output that cannot be written is a failure that the program reports,
// whether its writes fail from the first byte or only after some lines.
struct Sink {
    const char* what;
    Wire output;
    std::size_t written;  // how many bytes of the lines get through

    // How a failure message shows the row.
    friend void PrintTo(const Sink& sink, std::ostream* out) { *out << sink.what; }
};

class DemonstrationWriteFailureTest : public testing::TestWithParam<Sink> {};

TEST_P(DemonstrationWriteFailureTest, ReportsItWaitsAsUsualAndExitsWithOne)
{
    if (const auto reason = CannotWire(GetParam().output)) {
        GTEST_SKIP() << *reason;
    }
    ChildProcess child(kProgram, {}, {}, Wire::Pipe, GetParam().output);

    EXPECT_EQ(child.ReadError(kWriteFailure.size(), kRunLimit), kWriteFailure);
    ASSERT_TRUE(StillWaitsForInput(child));
    EXPECT_TRUE(
        SameBytes(ExpectedOutput().substr(0, GetParam().written), child.ReadOutput(std::string::npos, kRunLimit)));

    ASSERT_TRUE(child.Write("x"));
    EXPECT_TRUE(EndsWith(child, Exit::Status(1)));
}

const std::array kSinks{Sink{"WritesFail", Wire::Failing, 0}, Sink{"ClosedOutput", Wire::Closed, 0},
                        Sink{"OutputFillsUpMidway", Wire::FillsUp, kRoomBeforeFull}};

INSTANTIATE_TEST_SUITE_P(Outputs, DemonstrationWriteFailureTest, testing::ValuesIn(kSinks), RowName());

// What the counted program reports after its run, on the last line of its
// standard error, and, in a sanitized build, on a line before it where the
// blocks still alive were made.
struct Count {
    unsigned long made = 0;
    unsigned long alive = 0;
    std::string whereMade;  // where each object still alive was made, or empty
};

// The count at the end of `error`, after what comes before it, or nothing
// when it is not there as expected.
std::optional<Count> CountAtTheEnd(const std::string& error, const std::string& before)
{
    if (error.compare(0, before.size(), before) != 0 || error.empty() || error.back() != '\n') {
        return std::nullopt;
    }
    // The count is the last line; the lines before it, if any, say where
    // the objects still alive were made.
    const std::string rest = error.substr(before.size());
    const std::size_t lastLine = rest.size() < 2 ? 0 : rest.rfind('\n', rest.size() - 2);
    const std::size_t countStart = lastLine == std::string::npos || rest.size() < 2 ? 0 : lastLine + 1;
    Count count;
    count.whereMade = rest.substr(0, countStart == 0 ? 0 : countStart - 1);
    std::istringstream report(rest.substr(countStart));
    std::string allocations;
    std::string made;
    std::string alive;
    if (!(report >> allocations >> count.made >> made >> count.alive >> alive) || allocations != "allocations:" ||
        made != "made," || alive != "alive" || (report >> std::ws).peek() != std::char_traits<char>::eof()) {
        return std::nullopt;
    }
    return count;
}

// Whether `output` is the first lines of the demonstration, whole, or none.
bool WholeLinesFromTheStart(const std::string& output)
{
    return ExpectedOutput().compare(0, output.size(), output) == 0 && (output.empty() || output.back() == '\n');
}

// Whether the counted run, after what its standard error says first, counted
// its blocks and found none alive. Otherwise it says what went wrong: a
// sanitizer's words, the run ended before it could count (the allocator
// stops a program that deletes a block twice, and says so), or blocks were
// never deleted.
testing::AssertionResult DeletedAllItMade(const Outcome& outcome, const std::string& before)
{
    const testing::AssertionResult clean = NoSanitizerReport(outcome);
    if (!clean) {
        return clean;
    }
    const auto count = CountAtTheEnd(outcome.error, before);
    if (!count) {
        // The count may be there, after something other than was expected.
        const std::size_t last = outcome.error.rfind("allocations: ");
        if (!before.empty() && last != std::string::npos && CountAtTheEnd(outcome.error.substr(last), "").has_value()) {
            return testing::AssertionFailure() << learner_words::Words(
                       outcome.output.find(before) != std::string::npos ? "error-begins-out" : "error-begins",
                       {testing::PrintToString(before), testing::PrintToString(outcome.error.substr(0, last))});
        }
        return testing::AssertionFailure()
               << learner_words::Words(outcome.error.empty() ? "run-uncounted-silent" : "run-uncounted",
                                       {testing::PrintToString(outcome.exit), "\n" + outcome.error});
    }
    if (count->made == 0) {
        return testing::AssertionFailure() << "the run made nothing with new: is the counted program counting?";
    }
    if (count->alive != 0) {
        if (!count->whereMade.empty()) {
            return testing::AssertionFailure() << count->whereMade;
        }
        return testing::AssertionFailure() << learner_words::Words("alloc-run-grew", {std::to_string(count->alive)})
                                           << learner_words::Words("alloc-no-places");
    }
    return testing::AssertionSuccess();
}

TEST(CountedDemonstrationTest, ARunLeavesNoBlockAlive)
{
    const Outcome outcome = RunToEnd(kCountedProgram, {}, {}, Wire::Null);
    EXPECT_TRUE(DeletedAllItMade(outcome, ""));
    EXPECT_TRUE(SameDemonstration(outcome));
    EXPECT_EQ(outcome.exit, Exit::Status(0));
}

// How the run's allocations fail: "" fails only the one named, "+" it and
// every later one.
struct Shortage {
    const char* what;
    const char* suffix;

    // How a failure message shows the row.
    friend void PrintTo(const Shortage& shortage, std::ostream* out) { *out << shortage.what; }
};

class CountedDemonstrationShortageTest : public testing::TestWithParam<Shortage> {};

// Memory that runs out at any allocation of the run ends it with the lines
// printed so far, one line that says why and status 1, and everything made
// is released.
testing::AssertionResult EndedCleanly(const Outcome& outcome)
{
    const testing::AssertionResult deleted = DeletedAllItMade(outcome, kMemoryExhausted);
    if (!deleted) {
        return deleted;
    }
    if (outcome.exit != Exit::Status(1)) {
        return testing::AssertionFailure() << testing::PrintToString(outcome.exit);
    }
    if (!WholeLinesFromTheStart(outcome.output)) {
        const std::string start = ExpectedOutput().substr(0, outcome.output.size());
        return testing::AssertionFailure() << "what it printed before memory ran out is not whole lines from the "
                                              "start of the six: "
                                           << SameBytes(start, outcome.output).message();
    }
    if (outcome.output.size() == ExpectedOutput().size()) {
        return testing::AssertionFailure() << "it printed all six lines, as if no allocation had failed";
    }
    return testing::AssertionSuccess();
}

TEST_P(CountedDemonstrationShortageTest, EachAllocationFailingEndsTheRunCleanly)
{
    const Outcome normalRun = RunToEnd(kCountedProgram, {}, {}, Wire::Null);
    ASSERT_TRUE(DeletedAllItMade(normalRun, "")) << learner_words::Words("run-no-allocation-fails");
    ASSERT_TRUE(SameDemonstration(normalRun)) << learner_words::Words("run-no-allocation-fails");
    const auto normal = CountAtTheEnd(normalRun.error, "");
    ASSERT_TRUE(normal);
    for (unsigned long nth = 1; nth <= normal->made; ++nth) {
        const std::string failing = std::to_string(nth) + GetParam().suffix;
        EXPECT_TRUE(
            EndedCleanly(RunToEnd(kCountedProgram, {}, {"RESUME_CLONE_FAILING_ALLOCATION=" + failing}, Wire::Null)))
            << learner_words::Words("run-allocation-fails", {failing});
    }
}

// When memory runs out the program still keeps the console open: it reports
// the shortage, then waits for a character as usual, and only then ends.
TEST(CountedDemonstrationTest, WaitsForOneCharacterWhenMemoryRunsOut)
{
    ChildProcess child(kCountedProgram, {}, {"RESUME_CLONE_FAILING_ALLOCATION=1+"}, Wire::Pipe, Wire::Pipe);

    EXPECT_EQ(child.ReadError(kMemoryExhausted.size(), kRunLimit), kMemoryExhausted);
    ASSERT_TRUE(StillWaitsForInput(child));

    ASSERT_TRUE(child.Write("x"));
    EXPECT_TRUE(EndsWith(child, Exit::Status(1)));
}

const std::array kShortages{Shortage{"OneAllocationFails", ""}, Shortage{"MemoryRunsOut", "+"}};

INSTANTIATE_TEST_SUITE_P(Shortages, CountedDemonstrationShortageTest, testing::ValuesIn(kShortages), RowName());

}  // namespace
