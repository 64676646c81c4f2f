#pragma once

#include <string>

// Text of the tests' messages, written in UTF-8 in the tests, in the form
// that this program's standard output shows it: unchanged on POSIX, whose
// terminals read UTF-8; on Windows, in the console's own code page when the
// output is a console (936 on a Chinese-language Windows), and in UTF-8
// when it is a pipe or a file, as under CTest, which reads a test's output
// as UTF-8 and writes it to its own console as Unicode. It never changes the
// console's code page.
std::string ForConsole(const std::string& utf8);
