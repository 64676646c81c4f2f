#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kRunLimit{10};

void Check(int result, const char* what)
{
    if (result != 0) {
        throw std::runtime_error(std::string(what) + " failed");
    }
}

// Connects descriptor `fd` of the child as `wire` says. Returns the parent's
// end of a pipe, or -1; the child's end goes to `childEnds`, for the parent to
// close once the child has its copy.
int Connect(posix_spawn_file_actions_t& actions, int fd, Wire wire, std::vector<int>& childEnds)
{
    switch (wire) {
    case Wire::Pipe: {
        int ends[2];
        Check(pipe2(ends, O_CLOEXEC), "pipe");
        const bool childReads = fd == STDIN_FILENO;
        const int childEnd = childReads ? ends[0] : ends[1];
        Check(posix_spawn_file_actions_adddup2(&actions, childEnd, fd), "adddup2");
        childEnds.push_back(childEnd);
        return childReads ? ends[1] : ends[0];
    }
    case Wire::Null:
        Check(posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0),
              "addopen");
        return -1;
    case Wire::Full:
        Check(posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0), "addopen");
        return -1;
    case Wire::Closed:
        Check(posix_spawn_file_actions_addclose(&actions, fd), "addclose");
        return -1;
    }
    return -1;
}

void CloseIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Waits until `fd` can be read or the deadline passes; false at the deadline.
bool WaitReadable(int fd, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd request{fd, POLLIN, 0};
        const int ready = poll(&request, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::string ReadFrom(int fd, std::size_t count, std::chrono::milliseconds timeout)
{
    std::string bytes;
    if (fd < 0) {
        return bytes;
    }
    const auto deadline = Clock::now() + timeout;
    while (bytes.size() < count && WaitReadable(fd, deadline)) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
{
    posix_spawn_file_actions_t actions;
    Check(posix_spawn_file_actions_init(&actions), "file actions");
    // A write to a child that has already gone must fail, not end the test;
    // the child itself gets the usual default back.
    signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    Check(posix_spawnattr_init(&attributes), "spawn attributes");
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    Check(posix_spawnattr_setsigdefault(&attributes, &defaults), "setsigdefault");
    Check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF), "setflags");

    std::vector<int> childEnds;
    inputPipe = Connect(actions, STDIN_FILENO, input, childEnds);
    outputPipe = Connect(actions, STDOUT_FILENO, output, childEnds);
    errorPipe = Connect(actions, STDERR_FILENO, Wire::Pipe, childEnds);

    std::vector<std::string> argumentStrings{program};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // The extra settings come first, so that they win over inherited ones.
    std::vector<std::string> environmentStrings = extraEnvironment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environmentStrings.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environmentStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child has its own copies of its ends now; while the parent kept
    // one, reading the output pipe would never come to its end.
    for (int end : childEnds) {
        close(end);
    }
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::~ChildProcess()
{
    CloseIfOpen(inputPipe);
    CloseIfOpen(outputPipe);
    CloseIfOpen(errorPipe);
    if (pid > 0 && !status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool ChildProcess::Write(const std::string& bytes)
{
    return inputPipe >= 0 && write(inputPipe, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string ChildProcess::ReadOutput(std::size_t count, std::chrono::milliseconds timeout)
{
    return ReadFrom(outputPipe, count, timeout);
}

std::string ChildProcess::ReadError(std::size_t count, std::chrono::milliseconds timeout)
{
    return ReadFrom(errorPipe, count, timeout);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!status) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            status = raw;
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (!WIFEXITED(*status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*status);
}

Outcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
{
    ChildProcess child(program, arguments, extraEnvironment, input, output);
    Outcome outcome;
    outcome.output = child.ReadOutput(std::string::npos, kRunLimit);
    outcome.error = child.ReadError(std::string::npos, kRunLimit);
    outcome.exitStatus = child.WaitForExit(kRunLimit);
    return outcome;
}
