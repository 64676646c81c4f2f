#pragma once

#include <string>
#include <vector>

// Field values that the model must store and hand back byte for byte.
inline std::vector<std::string> ByteCases()
{
    return {
        "",                      // nothing at all
        std::string("a\0b", 3),  // a NUL byte inside
        "\xC4\xD0",              // "男" in GBK
        "\xFF\x80 \x7F",         // bytes above 0x7F and the highest ASCII byte
        std::string(1000, 'x'),  // longer than any in-place buffer
    };
}
