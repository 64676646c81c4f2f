#pragma once

// Runs a program as a child process for the tests, with its three standard
// streams wired as a test asks, every wait and write under a deadline, and
// the child's own children ended with it, on the model of Python's
// subprocess. Debian 12 packages Boost.Process (libboost1.81-dev) for its own
// compilers, but no MinGW-w64 build of it or of any other C++ process
// library, and the Windows tests are cross-built with MinGW-w64 and run
// under Wine; one implementation file serves each platform family.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// How one of the child's standard streams is connected.
enum class Wire {
    Pipe,     // a pipe that the test writes to or reads from
    Null,     // the null device: input at its end, output thrown away
    Failing,  // output where every write fails: /dev/full on POSIX, a pipe whose reader is gone on Windows
    Closed,   // no stream at all
    FillsUp,  // output that takes kRoomBeforeFull bytes and fails after them, as a disk that fills up mid-run
};

// How many bytes an output wired as FillsUp takes before its writes fail.
constexpr std::size_t kRoomBeforeFull = 32;

// Why this system cannot connect a child's output as `wire` says, or nothing
// when it can.
std::optional<std::string> CannotWire(Wire wire);

// Why this system cannot hand `argument` to a child unchanged, or nothing
// when it can.
std::optional<std::string> CannotPass(const std::string& argument);

// Why this system has no locale of that name for a child to run under, or
// nothing when it has one.
std::optional<std::string> CannotUseLocale(const std::string& name);

// How many descriptors (POSIX) or handles (Windows) this process has open;
// the helper's own tests use it to see that it leaves nothing open.
std::size_t OpenHandleCount();

// What a program that writes these lines to a text-mode stream really writes
// on this system: the lines unchanged on POSIX, with CR LF on Windows.
std::string InTextMode(const std::string& lines);

// How a child ended, or that it had not ended yet when the test stopped
// waiting for it.
struct Exit {
    enum class How {
        StillRunning,
        Exited,  // it returned from main or called exit
        Killed,  // a signal ended it (POSIX), or an exception (Windows)
    };
    How how = How::StillRunning;
    // The exit status; the signal or the exception code that killed it; or,
    // while it still runs, how many milliseconds the test waited.
    std::uint32_t code = 0;

    static Exit Status(std::uint32_t status) { return {How::Exited, status}; }
    static Exit Running(std::chrono::milliseconds waited)
    {
        return {How::StillRunning, static_cast<std::uint32_t>(waited.count())};
    }

    // Two children that still run are alike, however long each was waited for.
    friend bool operator==(const Exit& left, const Exit& right)
    {
        return left.how == right.how && (left.how == How::StillRunning || left.code == right.code);
    }
    friend bool operator!=(const Exit& left, const Exit& right) { return !(left == right); }

    // How a failure message shows it: "exited with status 1", "ended by
    // signal 11 (Segmentation fault)", "still running after 300 ms".
    friend void PrintTo(const Exit& exit, std::ostream* out);
};

// What killed a child, in this system's terms: "signal 11 (Segmentation
// fault)" on POSIX, "exception 0xC0000005 (access violation)" on Windows.
std::string KilledBy(std::uint32_t code);

// A program started with its standard input and output wired as asked and
// its standard error always on a pipe, and nothing else of the test's: no
// other descriptor or handle, and its environment with the extra settings in
// place of inherited ones of the same names. It runs in a group of its own
// (a process group on POSIX, a job on Windows), which is ended when this
// object goes, or as soon as the child ends while ReadToEnd waits, so that
// processes it started cannot keep the test waiting. Each platform family
// implements this in a file of its own.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, Wire input, Wire output);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    // Writes to the input pipe, reading meanwhile what the child writes (the
    // next reads return it first), so that a child that answers as it reads
    // never stalls; false if the bytes could not all be written within
    // kRunLimit.
    bool Write(const std::string& bytes);

    // Reads the output pipe until `count` bytes have come, it ends, or the
    // time is up, and returns what came. An output that fills up is a file:
    // this returns at once what the file holds.
    std::string ReadOutput(std::size_t count, std::chrono::milliseconds timeout);

    // The same for the error pipe.
    std::string ReadError(std::size_t count, std::chrono::milliseconds timeout);

    // Reads the output and the error together until both end or the time is
    // up, so that a child that fills one while the test waits on the other
    // never stalls.
    struct Streams {
        std::string output;
        std::string error;
    };
    Streams ReadToEnd(std::chrono::milliseconds timeout);

    // How the child ended, waiting for it as long as `timeout` at most.
    Exit WaitForExit(std::chrono::milliseconds timeout);

private:
    // The process and the test's ends of its pipes, in this platform's terms.
    struct Handles;
    std::unique_ptr<Handles> handles;
};

// How long a test waits for a child to write or to end: long enough for a
// first run under an emulator, short enough to end a hung test.
constexpr std::chrono::seconds kRunLimit{10};

// The result of a run from start to end.
struct Outcome {
    std::string output;
    std::string error;
    Exit exit;
};

// Runs the program to its end, with standard output on a pipe unless another
// wire is given, and gives up on each step after kRunLimit.
Outcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, Wire input, Wire output = Wire::Pipe);

// How the helper reads a child's pipes, the same on every platform family,
// for its implementation files only: each family reads its own pipes its
// own way (poll on POSIX; a look at each pipe in turn on Windows, where
// anonymous pipes cannot be waited on with a time limit), and this loop, in
// ChildProcess.cpp, does the rest: the deadline, what the test does while
// it waits, and the bytes that came while the test wrote.
namespace child_process {

using Clock = std::chrono::steady_clock;

// How much is read from a pipe at a time, and how often the test looks at
// a child (or, on Windows, at its pipes) while it waits.
constexpr std::size_t kReadChunk = 4096;
constexpr std::chrono::milliseconds kPollInterval{5};

// One pipe that the test reads: how many bytes it wants, what came, and
// whether the pipe has ended (or is not a pipe to read at all).
struct Reading {
    std::size_t wanted = 0;
    std::string bytes;
    bool ended = false;

    [[nodiscard]] bool Done() const { return ended || bytes.size() >= wanted; }
    [[nodiscard]] std::size_t Room() const { return wanted - bytes.size(); }
};

// A platform family's reading of its pipes, one for each reading and in
// the same order: waits at most `wait` for bytes on those whose reading is
// not done, adds what came to each (no more than its room), and marks each
// pipe that has ended.
using ReadPipes = std::function<void(std::vector<Reading>& readings, std::chrono::milliseconds wait)>;

// What the test does while it waits on the pipes, at least every
// kPollInterval; true ends the wait.
using WhileWaiting = std::function<bool()>;

// Reads the pipes until each reading is done, the deadline passes, or
// `whileWaiting` says to stop. One wait covers all the pipes, so a child
// that fills one while the test would wait on another never stalls.
void ReadTogether(std::vector<Reading>& readings, Clock::time_point deadline, const ReadPipes& readPipes,
                  const WhileWaiting& whileWaiting = {});

// Up to `count` bytes from one pipe: first what came already while the
// test wrote (taken from `came`), then what comes before the time is up.
std::string ReadFrom(std::string& came, std::size_t count, std::chrono::milliseconds timeout,
                     const ReadPipes& readPipe);

}  // namespace child_process
