// What the POSIX child-process helper must leave alone: the test process's
// own signal actions and file size limit, which a child that writes to a
// full file, or a write to a child that has gone, could otherwise change
// for every later test.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "ChildProcess.h"

namespace {

const std::string kErrorThenOutput = RESUME_CLONE_ERROR_THEN_OUTPUT;

// What the test process has set for itself, as far as the helper could touch it.
struct ProcessSettings {
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access): sigaction's handler is a union
    void (*brokenPipe)(int) = nullptr;
    void (*fileTooLarge)(int) = nullptr;
    rlim_t fileSizeLimit = 0;

    static ProcessSettings Now()
    {
        ProcessSettings settings;
        struct sigaction action {};
        sigaction(SIGPIPE, nullptr, &action);
        settings.brokenPipe = action.sa_handler;
        sigaction(SIGXFSZ, nullptr, &action);
        settings.fileTooLarge = action.sa_handler;
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        settings.fileSizeLimit = limit.rlim_cur;
        return settings;
    }
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
};

TEST(ChildProcessPosixTest, LeavesTheTestProcessSignalsAndLimitsAsTheyWere)
{
    const ProcessSettings before = ProcessSettings::Now();

    // An output that fills up, and a write to a child that has ended.
    const Outcome filled = RunToEnd(kErrorThenOutput, {"0"}, {}, Wire::Null, Wire::FillsUp);
    EXPECT_EQ(filled.exit, Exit::Status(0));
    ChildProcess gone(kErrorThenOutput, {"0"}, {}, Wire::Pipe, Wire::Pipe);
    EXPECT_EQ(gone.WaitForExit(kRunLimit), Exit::Status(0));
    EXPECT_FALSE(gone.Write("x")) << "a write to a child that has ended went through";

    const ProcessSettings after = ProcessSettings::Now();
    EXPECT_EQ(after.brokenPipe, before.brokenPipe) << "SIGPIPE's action changed";
    EXPECT_EQ(after.fileTooLarge, before.fileTooLarge) << "SIGXFSZ's action changed";
    EXPECT_EQ(after.fileSizeLimit, before.fileSizeLimit) << "the file size limit changed";
}

}  // namespace
