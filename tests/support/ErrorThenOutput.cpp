// A child for the child-process helper's own tests: writes as many bytes as
// its argument says to standard error, far more than a pipe holds, and only
// then one line to standard output. A test that read the output to its end
// before it read the error would wait on it for ever.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: error-then-output BYTES\n", stderr);
        return 2;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is a C array
    const std::string error(std::strtoul(argv[1], nullptr, 10), 'e');
    if (std::fwrite(error.data(), 1, error.size(), stderr) != error.size() || std::fputs("hi\n", stdout) < 0) {
        return 1;
    }
    return 0;
}
