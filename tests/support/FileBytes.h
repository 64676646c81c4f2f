#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A path from UTF-8 text, as the build gives it: a narrow string would be
// read in the ANSI code page on Windows, and the checkout may sit in a folder
// named in Chinese. C++20 spells u8path as a path from a u8string.
inline std::filesystem::path PathFromUtf8(const std::string& text)
{
#if defined(__cpp_char8_t)
    return {std::u8string(text.begin(), text.end())};
#else
    return std::filesystem::u8path(text);
#endif
}

// The bytes of the file at `utf8Path`, unchanged, or nothing when it cannot
// be read.
inline std::string FileBytes(const std::string& utf8Path)
{
    std::ifstream file(PathFromUtf8(utf8Path), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
