#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>

// A line of GBK bytes as a terminal that reads UTF-8 shows it: the Chinese
// characters that the demonstration prints as themselves, printable ASCII as
// it is, and any other byte as an escape.
inline std::string ReadableGbk(const std::string& gbk)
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
    return text.str();
}
