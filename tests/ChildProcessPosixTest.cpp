// What the POSIX child-process helper must give a child, and leave alone in
// the test process: a child gets its three standard streams and nothing
// else, its own children end with it, the extra settings replace inherited
// ones, and the test process's signal actions and file size limit stay as
// they were, even when it starts with SIGCHLD ignored.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"

namespace {

const std::string kTestChild = RESUME_CLONE_TEST_CHILD;
// Shows its descriptors, or leaves a child of its own (support/PosixChild.cpp).
const std::string kPosixChild = RESUME_CLONE_POSIX_CHILD;

// What the test process has set for itself, as far as the helper could touch it.
struct ProcessSettings {
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access): sigaction's handler is a union
    void (*brokenPipe)(int) = nullptr;
    void (*fileTooLarge)(int) = nullptr;
    void (*childEnded)(int) = nullptr;
    rlim_t fileSizeLimit = 0;

    static ProcessSettings Now()
    {
        ProcessSettings settings;
        struct sigaction action {};
        sigaction(SIGPIPE, nullptr, &action);
        settings.brokenPipe = action.sa_handler;
        sigaction(SIGXFSZ, nullptr, &action);
        settings.fileTooLarge = action.sa_handler;
        sigaction(SIGCHLD, nullptr, &action);
        settings.childEnded = action.sa_handler;
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        settings.fileSizeLimit = limit.rlim_cur;
        return settings;
    }
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
};

// Once the helper is done with its children, that is.
TEST(ChildProcessPosixTest, LeavesTheTestProcessSignalsAndLimitsAsTheyWere)
{
    const ProcessSettings before = ProcessSettings::Now();

    // An output that fills up, and a write to a child that has ended.
    const Outcome filled = RunToEnd(kTestChild, {"error-then-output", "0"}, {}, Wire::Null, Wire::FillsUp);
    EXPECT_EQ(filled.exit, Exit::Status(0));
    {
        ChildProcess gone(kTestChild, {"error-then-output", "0"}, {}, Wire::Pipe, Wire::Pipe);
        EXPECT_EQ(gone.WaitForExit(kRunLimit), Exit::Status(0));
        EXPECT_FALSE(gone.Write("x")) << "a write to a child that has ended went through";
    }

    const ProcessSettings after = ProcessSettings::Now();
    EXPECT_EQ(after.brokenPipe, before.brokenPipe) << "SIGPIPE's action changed";
    EXPECT_EQ(after.fileTooLarge, before.fileTooLarge) << "SIGXFSZ's action changed";
    EXPECT_EQ(after.childEnded, before.childEnded) << "SIGCHLD's action changed";
    EXPECT_EQ(after.fileSizeLimit, before.fileSizeLimit) << "the file size limit changed";
}

// A test process may start with SIGCHLD ignored (exec keeps it so), where
// the system reaps children unasked; the helper must still see how its
// child ended, and leave SIGCHLD ignored.
TEST(ChildProcessPosixTest, SeesHowAChildEndedWhenTheTestProcessIgnoresSIGCHLD)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;  // NOLINT(cppcoreguidelines-pro-type-union-access): sigaction's handler is a union
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);

    const Outcome outcome = RunToEnd(kTestChild, {"error-then-output", "0"}, {}, Wire::Null);
    EXPECT_EQ(outcome.output, "hi\n");
    EXPECT_EQ(outcome.exit, Exit::Status(0));
    EXPECT_EQ(ProcessSettings::Now().childEnded, SIG_IGN) << "SIGCHLD is no longer ignored";

    sigaction(SIGCHLD, &saved, nullptr);
}

// A descriptor that the test process holds open without close-on-exec, as
// ctest's log is, must not reach the child: it gets 0, 1 and 2 alone. The
// descriptor sits high, where an emulator's own would not be.
TEST(ChildProcessPosixTest, AChildGetsOnlyTheThreeStandardStreams)
{
    constexpr int kHeldOpen = 100;
    const int opened = open("/dev/null", O_RDONLY);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    ASSERT_GE(opened, 0);
    ASSERT_EQ(dup2(opened, kHeldOpen), kHeldOpen);
    close(opened);

    const Outcome outcome = RunToEnd(kPosixChild, {"descriptors"}, {}, Wire::Null);
    close(kHeldOpen);
    EXPECT_EQ(outcome.exit, Exit::Status(0));
    std::istringstream open(outcome.output);
    std::string first;
    std::string second;
    std::string third;
    open >> first >> second >> third;
    EXPECT_EQ(first + " " + second + " " + third, "0 1 2") << "the child has open: " << outcome.output;
    EXPECT_EQ((" " + outcome.output + " ").find(" " + std::to_string(kHeldOpen) + " "), std::string::npos)
        << "the child inherited descriptor " << kHeldOpen << "; it has open: " << outcome.output;
}

// Whether the process is gone, or only a zombie that its new parent has not
// reaped yet.
bool Gone(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField;
    std::string name;
    std::string state;
    return stat >> pidField >> name >> state && state == "Z";
}

// A child that leaves a child of its own holding its output must not keep
// the test waiting until the run limit, and that child must end with it.
TEST(ChildProcessPosixTest, AChildsOwnChildrenEndWithIt)
{
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = RunToEnd(kPosixChild, {"grandchild"}, {}, Wire::Null);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.exit, Exit::Status(0));
    EXPECT_LT(took, std::chrono::seconds(2)) << "the test waited on the child's own child";

    const auto grandchild = static_cast<pid_t>(std::strtol(outcome.output.c_str(), nullptr, 10));
    ASSERT_GT(grandchild, 0) << "the child said: " << outcome.output;
    // SIGKILL is sent at once, but the child's own child may take a moment
    // to go, and its new parent a moment more to reap it.
    constexpr std::chrono::milliseconds kLookAgain{10};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Gone(grandchild) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kLookAgain);
    }
    EXPECT_TRUE(Gone(grandchild)) << "the child's own child " << grandchild << " is still running";
    if (!Gone(grandchild)) {
        kill(grandchild, SIGKILL);
    }
}

// An extra setting takes the place of an inherited one of the same name:
// the child sees one entry, with the value given.
TEST(ChildProcessPosixTest, AnExtraSettingReplacesTheInheritedOne)
{
    constexpr const char* kName = "RESUME_CLONE_TEST_SETTING";
    ASSERT_EQ(setenv(kName, "inherited", 1), 0);  // NOLINT(concurrency-mt-unsafe): one thread
    const Outcome outcome = RunToEnd(kTestChild, {"setting", kName}, {std::string(kName) + "=given"}, Wire::Null);
    unsetenv(kName);  // NOLINT(concurrency-mt-unsafe): one thread
    EXPECT_EQ(outcome.output, "given");
}

}  // namespace
