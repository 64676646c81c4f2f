#include "ChildProcess.h"

#include <utility>

Outcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
{
    ChildProcess child(program, arguments, extraEnvironment, input, output);
    ChildProcess::Streams streams = child.ReadToEnd(kRunLimit);
    return {std::move(streams.output), std::move(streams.error), child.WaitForExit(kRunLimit)};
}
