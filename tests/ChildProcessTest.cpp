// The child-process helper on every platform: it reads a child's two
// streams together, writes to a child while it reads what the child says,
// and leaves nothing open when a program cannot start.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// The helper's own child (support/TestChild.cpp): it writes to both streams,
// echoes its input, or shows a setting of its environment.
const std::string kTestChild = RESUME_CLONE_TEST_CHILD;

// More than a pipe holds (64 KiB on Linux, 4 KiB or so on Windows), so that
// a child that writes this much to one stream stops until it is read.
constexpr std::size_t kMoreThanAPipe = 100000;

// A child that fills each of its streams in turn, again and again, must not
// stall: both streams are read together, and both come whole. Read one to
// its end before the other, in either order, the run would stop at the run
// limit with one stream cut short.
TEST(ChildProcessTest, ReadsTheOutputAndTheErrorTogether)
{
    constexpr int kRounds = 3;
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome =
        RunToEnd(kTestChild, {"alternate", std::to_string(kMoreThanAPipe), std::to_string(kRounds)}, {}, Wire::Null);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(outcome.output.size(), kRounds * kMoreThanAPipe) << "the output came short";
    EXPECT_EQ(outcome.error.size(), kRounds * kMoreThanAPipe) << "the error came short";
    EXPECT_EQ(outcome.exit, Exit::Status(0));
    EXPECT_LT(took, kRunLimit) << "the run stalled until the run limit";
}

// A child that answers as it reads fills its output while the test still
// writes: the helper reads it meanwhile, so the write ends, and nothing of
// the answer is lost.
TEST(ChildProcessTest, WritesMuchToAChildThatAnswersAsItReads)
{
    constexpr std::size_t kMegabyte = 1 << 20;
    // Runs of letters that change along its length, so that a lost or
    // repeated piece shows; made a run at a time, which is quick even in
    // an unoptimised build under an emulator.
    constexpr std::size_t kRun = 1000;
    constexpr std::size_t kLetters = 26;
    std::string input(kMegabyte, ' ');
    for (std::size_t start = 0; start < input.size(); start += kRun) {
        const std::size_t length = std::min(kRun, input.size() - start);
        input.replace(start, length, length, static_cast<char>('a' + start / kRun % kLetters));
    }
    ChildProcess child(kTestChild, {"echo", std::to_string(input.size())}, {}, Wire::Pipe, Wire::Pipe);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(child.Write(input)) << "the write did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRunLimit);
    const ChildProcess::Streams streams = child.ReadToEnd(kRunLimit);
    EXPECT_TRUE(streams.output == input) << "the answer is not the input: " << streams.output.size() << " bytes of "
                                         << input.size();
    EXPECT_EQ(child.WaitForExit(kRunLimit), Exit::Status(0));
}

// A start that fails half-way must not leave the pipes it made, nor the
// spawn settings behind them, for every later test to inherit. The file
// passes every check of a path (it is there, and may be run), so the start
// fails only when the system finds that it is not a program, after the
// pipes are made. Under an emulator it is the emulator that starts, and
// fails at once.
TEST(ChildProcessTest, AProgramThatCannotStartLeavesNothingOpen)
{
    const std::filesystem::path notAProgram = std::filesystem::temp_directory_path() / "resume-clone-not-a-program.exe";
    std::ofstream(notAProgram) << "not a program\n";
    std::filesystem::permissions(notAProgram, std::filesystem::perms::owner_all);
    const auto start = [&] {
        try {
            ChildProcess child(notAProgram.string(), {}, {}, Wire::Null, Wire::Pipe);
            EXPECT_NE(child.WaitForExit(kRunLimit), Exit::Status(0)) << "a file that is not a program ran";
        } catch (const std::runtime_error&) {
            // the start failed, as it should
        }
    };
    // The first start of a process may open what it keeps for later ones
    // (Windows opens some handles of its own on the first CreateProcess), so
    // one start that fails comes before the count.
    start();
    const std::size_t before = OpenHandleCount();
    start();
    EXPECT_EQ(OpenHandleCount(), before);
    std::filesystem::remove(notAProgram);
}

}  // namespace
