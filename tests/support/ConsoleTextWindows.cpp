// The tests' UTF-8 text in the code page of the console that shows it
// (ConsoleText.h). GoogleTest writes its messages as the bytes it is given,
// and a console shows bytes in its own code page: UTF-8 Chinese in a console
// at code page 936 reads as other characters ("宸ヤ綔缁忓巻" for 工作经历).

#include "ConsoleText.h"

#include <windows.h>

namespace {

// The code page that this program's standard output is read in: the
// console's, or UTF-8 for a pipe or a file.
UINT OutputCodePage()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode) != 0) {
        return GetConsoleOutputCP();
    }
    return CP_UTF8;
}

}  // namespace

std::string ForConsole(const std::string& utf8)
{
    const UINT codePage = OutputCodePage();
    if (codePage == CP_UTF8 || utf8.empty()) {
        return utf8;
    }
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    // A character that the code page lacks is shown as its default, "?".
    const int length = WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
}
