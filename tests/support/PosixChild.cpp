// A child for the POSIX child-process helper's own tests. What it does is
// named by its first argument:
//   descriptors   writes the numbers of the descriptors it has open,
//                 separated by spaces
//   grandchild    starts a child of its own that keeps standard output and
//                 error open for 30 s, writes that child's process ID, and
//                 ends at once
// The helper must hand a child its three standard streams and nothing else,
// and must not wait on, or leave behind, a child's own children.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is a C array
    const std::string what = argc == 2 ? argv[1] : "";
    if (what == "descriptors") {
        // The descriptors a test could have opened lie far below this.
        constexpr int kHighestLooked = 1024;
        std::string open;
        for (int fd = 0; fd < kHighestLooked; ++fd) {
            if (fcntl(fd, F_GETFD) != -1) {  // NOLINT(cppcoreguidelines-pro-type-vararg)
                open += (open.empty() ? "" : " ") + std::to_string(fd);
            }
        }
        return std::fputs(open.c_str(), stdout) >= 0 ? 0 : 1;
    }
    if (what == "grandchild") {
        std::fflush(stdout);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            constexpr unsigned kHolding = 30;
            sleep(kHolding);
            _exit(0);
        }
        return grandchild > 0 && std::fputs(std::to_string(grandchild).c_str(), stdout) >= 0 ? 0 : 1;
    }
    std::fputs("usage: posix-child descriptors | grandchild\n", stderr);
    return 2;
}
