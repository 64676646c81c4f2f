// A child for the child-process helper's own tests, on every platform. What
// it does is named by its first argument:
//   error-then-output BYTES   BYTES bytes to standard error, far more than a
//                             pipe holds, and only then "hi" and a line end
//                             to standard output
//   alternate BYTES ROUNDS    BYTES bytes to standard output, then as many to
//                             standard error, ROUNDS times over
//   echo BYTES                reads BYTES bytes from standard input and
//                             writes each piece back to standard output as
//                             it comes
//   setting NAME              writes the value of environment setting NAME
// A test that read one stream to its end before the other, or wrote all its
// input before it read, would wait on the child for ever.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Write(const std::string& bytes, std::FILE* stream)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
}

std::size_t Count(const std::string& text)
{
    constexpr int kDecimal = 10;
    return std::strtoul(text.c_str(), nullptr, kDecimal);
}

int Alternate(std::size_t bytes, std::size_t rounds)
{
    const std::string output(bytes, 'o');
    const std::string error(bytes, 'e');
    for (std::size_t round = 0; round < rounds; ++round) {
        if (!Write(output, stdout) || !Write(error, stderr)) {
            return 1;
        }
    }
    return 0;
}

// Piece by piece, as it comes, the way cat does it.
int Echo(std::size_t bytes)
{
    constexpr std::size_t kPiece = 4096;
    std::string piece(kPiece, '\0');
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t got = std::fread(piece.data(), 1, std::min(left, kPiece), stdin);
        if (got == 0 || !Write(piece.substr(0, got), stdout)) {
            return 1;
        }
        left -= got;
    }
    return 0;
}

int Run(const std::vector<std::string>& words)
{
    if (words.size() == 2 && words[0] == "error-then-output") {
        return Write(std::string(Count(words[1]), 'e'), stderr) && Write("hi\n", stdout) ? 0 : 1;
    }
    if (words.size() == 3 && words[0] == "alternate") {
        return Alternate(Count(words[1]), Count(words[2]));
    }
    if (words.size() == 2 && words[0] == "echo") {
        return Echo(Count(words[1]));
    }
    if (words.size() == 2 && words[0] == "setting") {
        const char* value = std::getenv(words[1].c_str());  // NOLINT(concurrency-mt-unsafe): one thread
        return Write(value != nullptr ? value : "(not set)", stdout) ? 0 : 1;
    }
    std::fputs("usage: test-child error-then-output BYTES | alternate BYTES ROUNDS | echo BYTES | setting NAME\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is a C array
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
