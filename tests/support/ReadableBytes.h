#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>

#include "ConsoleText.h"
#include "LearnerWords.h"

// How the tests show the bytes that the program prints, which are GBK: as
// text that the learner's terminal shows (ConsoleText.h), so that a learner
// reads what differs, with the bytes beside it where they help.

// The bytes from `from` on, as far as a mismatch report shows them.
inline std::string Hex(const std::string& bytes, std::size_t from)
{
    constexpr std::size_t kShown = 16;
    std::ostringstream text;
    text << std::hex;
    for (std::size_t i = from; i < std::min(bytes.size(), from + kShown); ++i) {
        text << ' ' << std::setw(2) << std::setfill('0') << static_cast<int>(static_cast<unsigned char>(bytes[i]));
    }
    return text.str();
}

// A line of GBK bytes as the learner's terminal shows it: the Chinese
// characters that the demonstration prints as themselves, printable ASCII as
// it is, and any other byte as an escape.
inline std::string Readable(const std::string& gbk)
{
    // Each character's GBK bytes, then its UTF-8 bytes.
    using Character = std::pair<const char*, const char*>;
    const std::array<Character, 7> kCharacters{{
        {"\xC4\xD0", "\xE7\x94\xB7"},  // "男"
        {"\xC5\xAE", "\xE5\xA5\xB3"},  // "女"
        {"\xB9\xA4", "\xE5\xB7\xA5"},  // "工"
        {"\xD7\xF7", "\xE4\xBD\x9C"},  // "作"
        {"\xBE\xAD", "\xE7\xBB\x8F"},  // "经"
        {"\xC0\xFA", "\xE5\x8E\x86"},  // "历"
        {"\xA3\xBA", "\xEF\xBC\x9A"},  // "：", the full-width colon
    }};
    constexpr unsigned char kFirstPrintable = 0x20;  // the space
    constexpr unsigned char kDelete = 0x7F;          // the first byte past printable ASCII
    std::ostringstream text;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto* const known = std::find_if(kCharacters.begin(), kCharacters.end(), [&](const Character& character) {
            return gbk.compare(i, 2, character.first) == 0;
        });
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (known != kCharacters.end()) {
            text << known->second;
            ++i;
        } else if (byte >= kFirstPrintable && byte < kDelete) {
            text << gbk[i];
        } else {
            text << "\\x" << std::hex << std::uppercase << static_cast<int>(byte) << std::dec;
        }
    }
    return ForConsole(text.str());
}

// The line of `bytes` that starts at `lineStart`, without its end, as a
// mismatch report shows it.
inline std::string LineAt(const std::string& bytes, std::size_t lineStart)
{
    if (lineStart >= bytes.size()) {
        return learner_words::Words("bytes-no-line");
    }
    const std::size_t end = bytes.find('\n', lineStart);
    std::string line = bytes.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
    return Readable(line);
}

// Compares byte for byte and tells where the bytes first differ: on which
// line, what that line should say and what it says, and the bytes from the
// first difference on.
// The numbers of the lines after line `first` that differ too, so that a
// failure shows its whole pattern (a change that shows in line 2 alone is
// not one that shows in lines 2 and 6).
inline std::string LaterLinesThatDiffer(const std::string& expected, const std::string& actual, std::ptrdiff_t first)
{
    std::istringstream expectedLines(expected);
    std::istringstream actualLines(actual);
    std::string expectedLine;
    std::string actualLine;
    std::string later;
    for (std::ptrdiff_t line = 1;; ++line) {
        const bool moreExpected = static_cast<bool>(std::getline(expectedLines, expectedLine));
        const bool moreActual = static_cast<bool>(std::getline(actualLines, actualLine));
        if (!moreExpected && !moreActual) {
            break;
        }
        if (line > first && (moreExpected != moreActual || expectedLine != actualLine)) {
            later += (later.empty() ? "" : learner_words::Words("list-separator")) + std::to_string(line);
        }
    }
    return later.empty() ? "" : "\n  " + learner_words::Words("bytes-later", {later});
}

inline testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto at = static_cast<std::size_t>(diff.first - expected.begin());
    const std::size_t lineStart = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    const auto line = std::count(expected.begin(), diff.first, '\n') + 1;
    using learner_words::Words;
    return testing::AssertionFailure() << Words("bytes-differ", {std::to_string(line), std::to_string(expected.size()),
                                                                 std::to_string(actual.size())})
                                       << "\n  " << Words("bytes-expected-line", {LineAt(expected, lineStart)})
                                       << "\n  " << Words("bytes-got-line", {LineAt(actual, lineStart)}) << "\n  "
                                       << Words("bytes-offset", {std::to_string(at)}) << "\n  "
                                       << Words("bytes-expected-from", {Hex(expected, at)}) << "\n  "
                                       << Words("bytes-got-from", {Hex(actual, at)})
                                       << LaterLinesThatDiffer(expected, actual, line);
}
