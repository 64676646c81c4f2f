// Starts a program with a limit on the size of the files it may write, as
// on a disk that fills up mid-run:
//   file-size-limit BYTES PROGRAM [ARGUMENT...]
// A write past the limit then fails with EFBIG, since SIGXFSZ, which would
// end the program instead, is ignored. The limit and the ignored signal
// are all this changes; the program then runs in this process's place.
// The tests start it through the child-process helper on POSIX, so that the
// test process keeps its own limit and signals.

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// What a shell answers when it cannot start a program.
constexpr int kCannotStart = 127;
constexpr int kDecimal = 10;

}  // namespace

int main(int argc, char** argv)
{
    constexpr int kFirstOfProgram = 2;
    if (argc <= kFirstOfProgram) {
        std::fputs("usage: file-size-limit BYTES PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is a C array
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("file-size-limit: getrlimit");
        return kCannotStart;
    }
    limit.rlim_cur = static_cast<rlim_t>(std::strtoull(argv[1], nullptr, kDecimal));
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        std::perror("file-size-limit");
        return kCannotStart;
    }
    execv(argv[kFirstOfProgram], argv + kFirstOfProgram);
    std::perror(argv[kFirstOfProgram]);
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return kCannotStart;
}
