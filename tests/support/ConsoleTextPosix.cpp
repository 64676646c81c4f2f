// A terminal on Linux or macOS reads UTF-8, the tests' own encoding
// (ConsoleText.h).

#include "ConsoleText.h"

std::string ForConsole(const std::string& utf8)
{
    return utf8;
}
