// Guarded pages on POSIX systems: mmap, mprotect, and a handler of SIGSEGV
// and SIGBUS (macOS reports some accesses to a sealed page as a bus error).

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "GuardedPages.h"

namespace {

// What the handler needs, set once before it is installed.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): read by a signal handler
bool (*sealedAddress)(const void* address) = nullptr;
const char* named = "";
struct sigaction previousSegv {};
struct sigaction previousBus {};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Says what was reached when it was a sealed block, then puts back the
// handler that came before: the access, made again on return, meets it (a
// test program's words on a crash, or the end of the program).
void OnFault(int signal, siginfo_t* info, void* /*context*/)
{
    if (sealedAddress != nullptr && sealedAddress(info->si_addr)) {
        // write, unlike stdio, may be called from a signal handler.
        const ssize_t written = write(STDERR_FILENO, named, std::strlen(named));
        static_cast<void>(written);
    }
    sigaction(signal, signal == SIGBUS ? &previousBus : &previousSegv, nullptr);
}

}  // namespace

namespace guarded {

std::size_t PageSize() noexcept
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void* Map(std::size_t size) noexcept
{
    void* const pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-cstyle-cast,performance-no-int-to-ptr): the system's own constant
    return pages == MAP_FAILED ? nullptr : pages;
}

void Seal(void* block, std::size_t size) noexcept
{
    mprotect(block, size, PROT_NONE);
}

void Unmap(void* block, std::size_t size) noexcept
{
    munmap(block, size);
}

void NameAccessesTo(bool (*sealed)(const void* address), const char* what) noexcept
{
    sealedAddress = sealed;
    named = what;
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
}

}  // namespace guarded
