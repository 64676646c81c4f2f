#pragma once

// How the child-process helper reads a child's pipes, the same on every
// platform family: each of them reads its own pipes its own way (poll on
// POSIX; a look at each pipe in turn on Windows, where anonymous pipes
// cannot be waited on with a time limit), and this loop, in
// ChildProcess.cpp, does the rest: the deadline, what the test does while
// it waits, and the bytes that came while the test wrote.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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
