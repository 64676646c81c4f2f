// What the child-process helper does the same way on every platform
// family: running a program to its end, showing how a child ended, and the
// loop that reads its pipes (declared at the end of ChildProcess.h). What
// differs lives in ChildProcessPosix.cpp and ChildProcessWindows.cpp.

#include "ChildProcess.h"

#include "LearnerWords.h"

#include <algorithm>
#include <ostream>
#include <utility>

namespace child_process {

void ReadTogether(std::vector<Reading>& readings, Clock::time_point deadline, const ReadPipes& readPipes,
                  const WhileWaiting& whileWaiting)
{
    while (true) {
        if (whileWaiting && whileWaiting()) {
            return;
        }
        const bool allDone =
            std::all_of(readings.begin(), readings.end(), [](const Reading& reading) { return reading.Done(); });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (allDone || left.count() <= 0) {
            return;
        }
        readPipes(readings, whileWaiting ? std::min(left, kPollInterval) : left);
    }
}

std::string ReadFrom(std::string& came, std::size_t count, std::chrono::milliseconds timeout, const ReadPipes& readPipe)
{
    std::vector<Reading> readings{{count, came.substr(0, count)}};
    came.erase(0, readings.front().bytes.size());
    ReadTogether(readings, Clock::now() + timeout, readPipe);
    return std::move(readings.front().bytes);
}

}  // namespace child_process

Outcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
{
    ChildProcess child(program, arguments, extraEnvironment, input, output);
    ChildProcess::Streams streams = child.ReadToEnd(kRunLimit);
    return {std::move(streams.output), std::move(streams.error), child.WaitForExit(kRunLimit)};
}

// In the learner's words; what killed it keeps the system's own name.
void PrintTo(const Exit& exit, std::ostream* out)
{
    switch (exit.how) {
    case Exit::How::StillRunning:
        *out << learner_words::Words("exit-running", {std::to_string(exit.code)});
        return;
    case Exit::How::Exited:
        *out << learner_words::Words("exit-status", {std::to_string(exit.code)});
        return;
    case Exit::How::Killed:
        *out << learner_words::Words("exit-killed", {KilledBy(exit.code)});
        return;
    }
}
