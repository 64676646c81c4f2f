#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

// Writes the number of bytes it is given to standard error, then "hi" and a
// line end to standard output (support/ErrorThenOutput.cpp).
const std::string kErrorThenOutput = RESUME_CLONE_ERROR_THEN_OUTPUT;

// A child that fills its error pipe before it writes one line of output must
// not stall: both streams are read together, and both come whole. Read one
// after the other, the run would stop at the run limit with no output.
TEST(ChildProcessTest, ReadsTheOutputAndTheErrorTogether)
{
    constexpr std::size_t kErrorBytes = 100000;
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = RunToEnd(kErrorThenOutput, {std::to_string(kErrorBytes)}, {}, Wire::Null);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(outcome.output, InTextMode("hi\n"));
    EXPECT_EQ(outcome.error, std::string(kErrorBytes, 'e'));
    EXPECT_EQ(outcome.exit, Exit::Status(0));
    EXPECT_LT(took, kRunLimit) << "the run stalled until the run limit";
}

// A start that fails half-way must not leave the pipes it made, nor the
// spawn settings behind them, for every later test to inherit.
TEST(ChildProcessTest, AProgramThatCannotStartLeavesNothingOpen)
{
    // The first start of a process may open what it keeps for later ones
    // (Windows opens some handles of its own on the first CreateProcess), so
    // one start that fails comes before the count.
    EXPECT_THROW(ChildProcess("/no/such/program", {}, {}, Wire::Null, Wire::Pipe), std::runtime_error);
    const std::size_t before = OpenHandleCount();
    EXPECT_THROW(ChildProcess("/no/such/program", {}, {}, Wire::Null, Wire::Pipe), std::runtime_error);
    EXPECT_EQ(OpenHandleCount(), before);
}

}  // namespace
