#include "ChildProcess.h"

#include <ostream>
#include <utility>

Outcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
{
    ChildProcess child(program, arguments, extraEnvironment, input, output);
    ChildProcess::Streams streams = child.ReadToEnd(kRunLimit);
    return {std::move(streams.output), std::move(streams.error), child.WaitForExit(kRunLimit)};
}

void PrintTo(const Exit& exit, std::ostream* out)
{
    switch (exit.how) {
    case Exit::How::StillRunning:
        *out << "still running after " << exit.code << " ms";
        return;
    case Exit::How::Exited:
        *out << "exited with status " << exit.code;
        return;
    case Exit::How::Killed:
        *out << "ended by " << KilledBy(exit.code);
        return;
    }
}
