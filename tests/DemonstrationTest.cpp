#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using std::chrono::milliseconds;

const std::string kProgram = RESUME_CLONE_PROGRAM;
const std::string kWriteFailure = InTextMode("resume-clone: cannot write to standard output\n");

// The six lines of the demonstration, as raw bytes with LF line ends.
std::string Fixture()
{
    std::ifstream file(std::string(RESUME_CLONE_FIXTURES) + "/demonstration.out", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The six lines as the program writes them on this system.
std::string ExpectedOutput()
{
    return InTextMode(Fixture());
}

// The bytes from `from` on, as far as a mismatch report shows them.
std::string Hex(const std::string& bytes, std::size_t from)
{
    constexpr std::size_t kShown = 16;
    std::ostringstream text;
    text << std::hex;
    for (std::size_t i = from; i < std::min(bytes.size(), from + kShown); ++i) {
        text << ' ' << static_cast<int>(static_cast<unsigned char>(bytes[i]));
    }
    return text.str();
}

// Compares byte for byte and tells where the bytes first differ.
testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto at = static_cast<std::size_t>(diff.first - expected.begin());
    return testing::AssertionFailure() << "the bytes differ first at offset " << at << " (expected " << expected.size()
                                       << " bytes, got " << actual.size()
                                       << ")\n  expected from there:" << Hex(expected, at)
                                       << "\n  got from there:     " << Hex(actual, at);
}

TEST(DemonstrationTest, FixtureHoldsTheSixLines)
{
    EXPECT_EQ(Fixture().size(), 105U);
}

TEST(DemonstrationTest, PrintsTheSixLinesAndExitsAtTheEndOfInput)
{
    const Outcome outcome = RunToEnd(kProgram, {}, {}, Wire::Null);
    EXPECT_TRUE(SameBytes(ExpectedOutput(), outcome.output));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(DemonstrationTest, ExitsAtOnceWhenInputIsClosed)
{
    const Outcome outcome = RunToEnd(kProgram, {}, {}, Wire::Closed);
    EXPECT_TRUE(SameBytes(ExpectedOutput(), outcome.output));
    EXPECT_EQ(outcome.exitStatus, 0);
}

// Arguments and locale are not the program's business: none of them may
// change a byte.
struct Setting {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;

    // CTest names each row after this.
    friend void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.what; }
};

class DemonstrationSettingTest : public testing::TestWithParam<Setting> {};

TEST_P(DemonstrationSettingTest, ChangesNoByte)
{
    const Outcome outcome = RunToEnd(kProgram, GetParam().arguments, GetParam().environment, Wire::Null);
    EXPECT_TRUE(SameBytes(ExpectedOutput(), outcome.output));
    EXPECT_EQ(outcome.exitStatus, 0);
}

const std::array kSettings{Setting{"ManyArguments", {"--help", "-v", "a", "b", "c", "d", "e", "f", "g", "h"}, {}},
                           Setting{"EmptyArgument", {""}, {}},
                           Setting{"InvalidUtf8Argument", {"\xFF\xFE\xC3"}, {}},
                           Setting{"CLocale", {}, {"LC_ALL=C"}},
                           Setting{"Utf8Locale", {}, {"LC_ALL=C.UTF-8"}},
                           Setting{"GbkLocale", {}, {"LC_ALL=zh_CN.GBK", "LANG=zh_CN.GBK"}}};

INSTANTIATE_TEST_SUITE_P(ArgumentsAndLocales, DemonstrationSettingTest, testing::ValuesIn(kSettings));

TEST(DemonstrationTest, WaitsForOneCharacterAfterAllOutput)
{
    const std::string expected = ExpectedOutput();
    ChildProcess child(kProgram, {}, {}, Wire::Pipe, Wire::Pipe);

    EXPECT_TRUE(SameBytes(expected, child.ReadOutput(expected.size(), kRunLimit)));
    ASSERT_EQ(child.WaitForExit(milliseconds(300)), std::nullopt) << "exited without waiting for input";

    ASSERT_TRUE(child.Write("x"));
    EXPECT_EQ(child.WaitForExit(kRunLimit), 0);
    EXPECT_EQ(child.ReadOutput(1, milliseconds(1000)), "") << "wrote more after the wait";
}

// Output that cannot be written is the one failure the program reports.
struct Sink {
    const char* what;
    Wire output;

    // CTest names each row after this.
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
    ASSERT_EQ(child.WaitForExit(milliseconds(300)), std::nullopt) << "exited without waiting for input";

    ASSERT_TRUE(child.Write("x"));
    EXPECT_EQ(child.WaitForExit(kRunLimit), 1);
}

const std::array kSinks{Sink{"WritesFail", Wire::Failing}, Sink{"ClosedOutput", Wire::Closed}};

INSTANTIATE_TEST_SUITE_P(Outputs, DemonstrationWriteFailureTest, testing::ValuesIn(kSinks));

}  // namespace
