// The child process on POSIX systems, Linux and macOS alike: posix_spawn,
// pipes and poll. A child gets its three standard streams and no other
// descriptor, runs in a process group of its own, which ends with it, and
// gets the test's environment with the extra settings in place of any of
// the same names.

#include "ChildProcess.h"
#include "LearnerWords.h"

#include <fcntl.h>
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale is POSIX, and <clocale> need not declare it
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
// Apple's SDKs before 2025 declare newlocale and freelocale only here.
#include <xlocale.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using child_process::Clock;
using child_process::kPollInterval;
using child_process::kReadChunk;
using child_process::Reading;
using child_process::ReadPipes;

// The emulator that runs this build's programs, word by word, when the build
// names one (qemu-user for Linux on another processor): without binfmt_misc,
// an emulated process cannot start a program of its own processor directly.
const std::vector<std::string> kEmulator{RESUME_CLONE_EMULATOR};

// The program that starts a child with a limit on the size of the files it
// writes (FileSizeLimit.cpp).
constexpr const char* kFileSizeLimit = RESUME_CLONE_FILE_SIZE_LIMIT;

// The device whose every write fails as on a full disk; not every system has it.
constexpr const char* kFullDevice = "/dev/full";

// Reports a failed call with the text of the error that it gave.
[[noreturn]] void Fail(const std::string& what, int error)
{
    throw std::runtime_error(what + " failed: " + std::generic_category().message(error));
}

// For the calls that return -1 and leave the error in errno.
void Check(int result, const char* what)
{
    if (result == -1) {
        Fail(what, errno);
    }
}

// For the posix_spawn calls, which return the error itself.
void CheckSpawn(int error, const char* what)
{
    if (error != 0) {
        Fail(what, error);
    }
}

// A descriptor of the test's own, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() { Reset(); }

    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int Get() const { return fd; }

    void Reset()
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

private:
    int fd = -1;
};

// Closes the descriptor in every program this one starts; a child that is
// to have it gets it through a dup2, which clears the flag on the copy. The
// tests start one child at a time, so no other thread can start one between
// the opening and this.
void CloseOnExec(const Descriptor& descriptor)
{
    // fcntl is the one POSIX call that sets the flag, and it takes varargs.
    Check(fcntl(descriptor.Get(), F_SETFD, FD_CLOEXEC), "fcntl");  // NOLINT(cppcoreguidelines-pro-type-vararg)
}

// A pipe whose two ends are closed in every program this one starts.
std::pair<Descriptor, Descriptor> Pipe()
{
    std::array<int, 2> ends{};
    Check(pipe(ends.data()), "pipe");
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    CloseOnExec(readEnd);
    CloseOnExec(writeEnd);
    return {std::move(readEnd), std::move(writeEnd)};
}

// What posix_spawn is told to do with the child's descriptors; released
// however the constructor of the child ends.
class FileActions {
public:
    FileActions() { CheckSpawn(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init"); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    FileActions(FileActions&&) = delete;
    FileActions& operator=(FileActions&&) = delete;

    posix_spawn_file_actions_t* Get() { return &actions; }

    // Closes, in the child, every descriptor above standard error, whether
    // or not it is closed on exec: a test process may hold some that are
    // not (a log that ctest opened, for one). The actions run in order, so
    // this comes after the three streams are in place. macOS does it with
    // an attribute instead (SpawnAttributes::AsFromAShell).
    void CloseAllButTheStandardStreams()
    {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        CheckSpawn(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1), "addclosefrom_np");
#elif !defined(__APPLE__)
        // A C library without closefrom for a child: each descriptor that is
        // open now, which is what the child would inherit.
        const long highest = sysconf(_SC_OPEN_MAX);
        for (int fd = STDERR_FILENO + 1; fd < (highest > 0 ? highest : 1024); ++fd) {
            if (fcntl(fd, F_GETFD) != -1) {  // NOLINT(cppcoreguidelines-pro-type-vararg)
                CheckSpawn(posix_spawn_file_actions_addclose(&actions, fd), "addclose");
            }
        }
#endif
    }

private:
    posix_spawn_file_actions_t actions{};
};

// The child's spawn attributes; released however the constructor of the
// child ends.
class SpawnAttributes {
public:
    SpawnAttributes() { CheckSpawn(posix_spawnattr_init(&attributes), "posix_spawnattr_init"); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    SpawnAttributes(SpawnAttributes&&) = delete;
    SpawnAttributes& operator=(SpawnAttributes&&) = delete;

    // The child starts as from a shell, whatever the test set for itself:
    // every signal at its default action, and none blocked; and as a shell
    // starts a job, in a process group of its own, so that its own children
    // can be ended with it.
    void AsFromAShell()
    {
        sigset_t signals;
        sigfillset(&signals);
        sigdelset(&signals, SIGKILL);  // these two cannot be set, and are always at their default
        sigdelset(&signals, SIGSTOP);
        CheckSpawn(posix_spawnattr_setsigdefault(&attributes, &signals), "posix_spawnattr_setsigdefault");
        sigemptyset(&signals);
        CheckSpawn(posix_spawnattr_setsigmask(&attributes, &signals), "posix_spawnattr_setsigmask");
        CheckSpawn(posix_spawnattr_setpgroup(&attributes, 0), "posix_spawnattr_setpgroup");
        int flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
#if defined(__APPLE__)
        // Every descriptor that no file action names is closed in the child.
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
        CheckSpawn(posix_spawnattr_setflags(&attributes, static_cast<short>(flags)), "posix_spawnattr_setflags");
    }

    posix_spawnattr_t* Get()
    {
        return &attributes;
    }

private:
    posix_spawnattr_t attributes{};
};

// Gives a signal an action in this process while it lives, and puts back
// what was set before when it goes, so that the test process is left as it
// was. A write to a child that has gone must fail, not end the test, so
// SIGPIPE is ignored while the helper writes; and a child must stay to be
// waited for, so SIGCHLD is at its default while one lives (a test process
// that inherits it ignored would have its children reaped unseen).
class SignalAction {
public:
    SignalAction(int signalNumber, void (*handler)(int)) : number(signalNumber)
    {
        struct sigaction action {};
        action.sa_handler = handler;  // NOLINT(cppcoreguidelines-pro-type-union-access): sigaction's handler is a union
        sigemptyset(&action.sa_mask);
        Check(sigaction(number, &action, &saved), "sigaction");
    }
    ~SignalAction() { sigaction(number, &saved, nullptr); }
    SignalAction(const SignalAction&) = delete;
    SignalAction& operator=(const SignalAction&) = delete;
    SignalAction(SignalAction&&) = delete;
    SignalAction& operator=(SignalAction&&) = delete;

private:
    int number;
    struct sigaction saved {};
};

// A file of the test's own with no name: its name goes as soon as it is
// made, so nothing is left behind however the test ends.
Descriptor NamelessFile()
{
    const char* folder = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): the tests run on one thread
    std::string name = std::string(folder != nullptr ? folder : "/tmp") + "/resume-clone-test-XXXXXX";
    Descriptor file(mkstemp(name.data()));
    if (file.Get() < 0) {
        Fail("making a file like " + name, errno);
    }
    unlink(name.c_str());
    CloseOnExec(file);
    return file;
}

// Connects descriptor `fd` of the child as `wire` says. Returns the test's
// end of a pipe, or no descriptor; the child's end goes to `childEnds`, for
// the test to close once the child has its copy.
Descriptor Connect(FileActions& actions, int fd, Wire wire, std::vector<Descriptor>& childEnds)
{
    switch (wire) {
    case Wire::Pipe: {
        auto [readEnd, writeEnd] = Pipe();
        const bool childReads = fd == STDIN_FILENO;
        Descriptor& childEnd = childReads ? readEnd : writeEnd;
        CheckSpawn(posix_spawn_file_actions_adddup2(actions.Get(), childEnd.Get(), fd), "adddup2");
        childEnds.push_back(std::move(childEnd));
        return childReads ? std::move(writeEnd) : std::move(readEnd);
    }
    case Wire::Null:
        CheckSpawn(posix_spawn_file_actions_addopen(actions.Get(), fd, "/dev/null",
                                                    fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0),
                   "addopen");
        return {};
    case Wire::Failing:
        if (const auto reason = CannotWire(wire)) {
            throw std::runtime_error(*reason);
        }
        CheckSpawn(posix_spawn_file_actions_addopen(actions.Get(), fd, kFullDevice, O_WRONLY, 0), "addopen");
        return {};
    case Wire::Closed:
        CheckSpawn(posix_spawn_file_actions_addclose(actions.Get(), fd), "posix_spawn_file_actions_addclose");
        return {};
    case Wire::FillsUp: {
        // The limit itself is set in the child, by the program that starts it.
        Descriptor file = NamelessFile();
        CheckSpawn(posix_spawn_file_actions_adddup2(actions.Get(), file.Get(), fd), "adddup2");
        return file;
    }
    }
    return {};
}

// Reads at most `room` bytes that are waiting in the pipe onto `into`, and
// tells whether the pipe is still open.
bool ReadChunk(int fd, std::string& into, std::size_t room)
{
    std::array<char, kReadChunk> buffer{};
    const ssize_t got = read(fd, buffer.data(), std::min(room, buffer.size()));
    if (got > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(got));
        return true;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Reads the descriptors, one for each reading, as the shared read loop asks:
// one poll waits on all of them. A descriptor of -1, a pipe that has gone
// or was never there, has ended.
ReadPipes Poll(std::vector<int> fds)
{
    return [fds = std::move(fds)](std::vector<Reading>& readings, std::chrono::milliseconds wait) {
        std::vector<pollfd> requests;
        std::vector<Reading*> waiting;
        for (std::size_t i = 0; i < readings.size(); ++i) {
            if (fds[i] < 0) {
                readings[i].ended = true;
            } else if (!readings[i].Done()) {
                requests.push_back({fds[i], POLLIN, 0});
                waiting.push_back(&readings[i]);
            }
        }
        if (requests.empty()) {
            return;
        }
        const int ready = poll(requests.data(), static_cast<nfds_t>(requests.size()), static_cast<int>(wait.count()));
        // A poll that fails for another reason than a signal can read nothing more.
        const bool failed = ready < 0 && errno != EINTR;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            Reading& reading = *waiting[i];
            if (failed ||
                (ready > 0 && requests[i].revents != 0 && !ReadChunk(requests[i].fd, reading.bytes, reading.Room()))) {
                reading.ended = true;
            }
        }
    };
}

// What a file of the test's own holds, from its start, up to `count` bytes.
// The child writes through a copy of the descriptor that shares its offset,
// so this reads at explicit offsets.
std::string ReadWritten(const Descriptor& from, std::size_t count)
{
    std::string bytes;
    std::array<char, kReadChunk> buffer{};
    while (bytes.size() < count) {
        const std::size_t room = std::min(buffer.size(), count - bytes.size());
        const ssize_t got = pread(from.Get(), buffer.data(), room, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

// Pointers to the strings' bytes, ended by a null pointer, as exec expects.
std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), pointers.begin(), [](std::string& text) { return text.data(); });
    return pointers;
}

// The test's own environment, to hand on to the child. POSIX leaves the
// declaration of environ to the program (glibc declares it too, macOS does
// not), and it is a C array of C strings ended by a null pointer.
// NOLINTBEGIN(readability-redundant-declaration,cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-pro-bounds-pointer-arithmetic)
extern "C" char** environ;

std::vector<std::string> InheritedEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}
// NOLINTEND(readability-redundant-declaration,cppcoreguidelines-avoid-non-const-global-variables,cppcoreguidelines-pro-bounds-pointer-arithmetic)

// The test's environment with each extra setting in place of an inherited
// one of the same name, as a shell's `NAME=value program` gives it: C
// libraries and shells differ in which of two entries of one name they
// take, so there is only one.
std::vector<std::string> Environment(const std::vector<std::string>& extraEnvironment)
{
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    for (const std::string& entry : InheritedEnvironment()) {
        const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                          [&](const std::string& extra) { return nameOf(extra) == nameOf(entry); });
        if (!replaced) {
            entries.push_back(entry);
        }
    }
    entries.insert(entries.end(), extraEnvironment.begin(), extraEnvironment.end());
    return entries;
}

}  // namespace

struct ChildProcess::Handles {
    // Set before the child starts, so that it is there to be waited for.
    SignalAction childStays{SIGCHLD, SIG_DFL};
    pid_t pid = -1;  // the child's, and its process group's
    Descriptor input;
    Descriptor output;
    Descriptor error;
    bool outputIsFile = false;  // output wired as FillsUp
    std::optional<int> status;  // the raw wait status, once the child is reaped
    // What the child wrote while the test wrote to it, for the next read.
    std::string outputCame;
    std::string errorCame;

    // Reaps the child if it has ended, and tells whether it has.
    bool Ended()
    {
        while (!status) {
            int raw = 0;
            const pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid) {
                status = raw;
            } else if (done == 0) {
                return false;
            } else if (errno != EINTR) {
                Fail("waitpid", errno);
            }
        }
        return true;
    }

    // Ends what is left of the child's process group: its own children,
    // which may still hold its pipes open.
    void EndGroup() const
    {
        if (pid > 0) {
            kill(-pid, SIGKILL);
        }
    }
};

std::optional<std::string> CannotPass(const std::string& /*argument*/)
{
    return std::nullopt;  // an argument is bytes, and any bytes but NUL will do
}

std::optional<std::string> CannotUseLocale(const std::string& name)
{
    // A program that asks for a locale the system lacks gets the C locale
    // without a word, so a row that named it would show nothing new.
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (locale == nullptr) {
        return "this system has no locale " + name + " (localedef makes one)";
    }
    freelocale(locale);
    return std::nullopt;
}

std::optional<std::string> CannotWire(Wire wire)
{
    if (wire == Wire::Failing && access(kFullDevice, W_OK) != 0) {
        return std::string("this system has no ") + kFullDevice + ", the device on which every write fails";
    }
    return std::nullopt;
}

std::size_t OpenHandleCount()
{
    // The descriptors a test could have opened lie far below this.
    constexpr int kHighestLooked = 1024;
    std::size_t open = 0;
    for (int fd = 0; fd < kHighestLooked; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {  // NOLINT(cppcoreguidelines-pro-type-vararg)
            ++open;
        }
    }
    return open;
}

std::string InTextMode(const std::string& lines)
{
    return lines;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
    : handles(std::make_unique<Handles>())
{
    // Under an emulator it is the emulator that starts, so a program that
    // cannot run is found out here, before anything is made for it.
    if (access(program.c_str(), X_OK) != 0) {
        Fail("starting " + program, errno);
    }
    SpawnAttributes attributes;
    attributes.AsFromAShell();
    FileActions actions;
    std::vector<Descriptor> childEnds;
    handles->input = Connect(actions, STDIN_FILENO, input, childEnds);
    handles->output = Connect(actions, STDOUT_FILENO, output, childEnds);
    handles->outputIsFile = output == Wire::FillsUp;
    handles->error = Connect(actions, STDERR_FILENO, Wire::Pipe, childEnds);

    // An output that fills up is a file with a size limit, which the child
    // gets from a small program that sets it, ignores SIGXFSZ (so that a
    // write past the limit fails instead of ending the child) and then
    // becomes the program. The test process keeps its own limit. Under an
    // emulator, each of the two runs through it.
    std::vector<std::string> command;
    if (handles->outputIsFile) {
        command.insert(command.end(), kEmulator.begin(), kEmulator.end());
        command.insert(command.end(), {kFileSizeLimit, std::to_string(kRoomBeforeFull)});
    }
    command.insert(command.end(), kEmulator.begin(), kEmulator.end());
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = NullTerminated(command);

    std::vector<std::string> environmentStrings = Environment(extraEnvironment);
    const std::vector<char*> envp = NullTerminated(environmentStrings);

    actions.CloseAllButTheStandardStreams();
    const int spawned =
        posix_spawn(&handles->pid, command.front().c_str(), actions.Get(), attributes.Get(), argv.data(), envp.data());
    if (spawned != 0) {
        Fail("starting " + program, spawned);
    }
    // The child has its own copies of its ends now; while the test kept one,
    // reading the output pipe would never come to its end. Leaving this
    // scope closes them, and so it does when anything above throws.
}

ChildProcess::~ChildProcess()
{
    handles->input.Reset();
    handles->output.Reset();
    handles->error.Reset();
    handles->EndGroup();
    if (handles->pid > 0 && !handles->status) {
        while (waitpid(handles->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildProcess::Write(const std::string& bytes)
{
    if (handles->input.Get() < 0) {
        return false;
    }
    const SignalAction brokenPipe(SIGPIPE, SIG_IGN);
    // The test's end of the pipe does not block, so that the test reads what
    // the child writes while it waits for room: a child that answers as it
    // reads would otherwise fill its output and stop reading.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): fcntl is the one POSIX call that sets it
    Check(fcntl(handles->input.Get(), F_SETFL, O_NONBLOCK), "fcntl");
    const auto deadline = Clock::now() + kRunLimit;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const int outputPipe = handles->outputIsFile ? -1 : handles->output.Get();
        std::array<pollfd, 3> requests{
            {{handles->input.Get(), POLLOUT, 0}, {outputPipe, POLLIN, 0}, {handles->error.Get(), POLLIN, 0}}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (poll(requests.data(), requests.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return false;
        }
        // A pipe that has ended is left out of the next poll.
        if (requests[1].revents != 0 && !ReadChunk(outputPipe, handles->outputCame, kReadChunk)) {
            handles->output.Reset();
        }
        if (requests[2].revents != 0 && !ReadChunk(handles->error.Get(), handles->errorCame, kReadChunk)) {
            handles->error.Reset();
        }
        if (requests[0].revents == 0) {
            continue;
        }
        const std::string_view rest = std::string_view(bytes).substr(written);
        const ssize_t wrote = write(handles->input.Get(), rest.data(), rest.size());
        if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string ChildProcess::ReadOutput(std::size_t count, std::chrono::milliseconds timeout)
{
    if (handles->outputIsFile) {
        return ReadWritten(handles->output, count);
    }
    return child_process::ReadFrom(handles->outputCame, count, timeout, Poll({handles->output.Get()}));
}

std::string ChildProcess::ReadError(std::size_t count, std::chrono::milliseconds timeout)
{
    return child_process::ReadFrom(handles->errorCame, count, timeout, Poll({handles->error.Get()}));
}

ChildProcess::Streams ChildProcess::ReadToEnd(std::chrono::milliseconds timeout)
{
    // A file that fills up has no end to wait for: it is read once the error
    // pipe has ended, by when the child has written what it will.
    const int outputPipe = handles->outputIsFile ? -1 : handles->output.Get();
    std::vector<Reading> readings{{std::string::npos, std::move(handles->outputCame)},
                                  {std::string::npos, std::move(handles->errorCame)}};
    // Once the child has ended, so does its group: a child of its own that
    // still holds a pipe open would otherwise keep the test waiting.
    bool groupEnded = false;
    child_process::ReadTogether(readings, Clock::now() + timeout, Poll({outputPipe, handles->error.Get()}), [&] {
        if (!groupEnded && handles->Ended()) {
            handles->EndGroup();
            groupEnded = true;
        }
        return false;
    });
    if (handles->outputIsFile) {
        readings[0].bytes = ReadWritten(handles->output, std::string::npos);
    }
    return {std::move(readings[0].bytes), std::move(readings[1].bytes)};
}

Exit ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!handles->Ended()) {
        if (Clock::now() >= deadline) {
            return Exit::Running(timeout);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (WIFSIGNALED(*handles->status)) {
        return {Exit::How::Killed, static_cast<std::uint32_t>(WTERMSIG(*handles->status))};
    }
    return Exit::Status(static_cast<std::uint32_t>(WEXITSTATUS(*handles->status)));
}

std::string KilledBy(std::uint32_t code)
{
    // The names that a shell gives the signals that end a broken program,
    // in the learner's language.
    constexpr std::array<std::pair<int, const char*>, 8> kNames{{{SIGSEGV, "sig-segv"},
                                                                 {SIGABRT, "sig-abrt"},
                                                                 {SIGBUS, "sig-bus"},
                                                                 {SIGFPE, "sig-fpe"},
                                                                 {SIGILL, "sig-ill"},
                                                                 {SIGKILL, "sig-kill"},
                                                                 {SIGPIPE, "sig-pipe"},
                                                                 {SIGXFSZ, "sig-xfsz"}}};
    const auto* const known = std::find_if(
        kNames.begin(), kNames.end(), [&](const auto& name) { return static_cast<std::uint32_t>(name.first) == code; });
    if (known == kNames.end()) {
        return learner_words::Words("signal-numbered", {std::to_string(code)});
    }
    return learner_words::Words("signal-named", {std::to_string(code), learner_words::Words(known->second)});
}
