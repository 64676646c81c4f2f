// Guarded pages on Windows: VirtualAlloc, VirtualProtect, and a vectored
// exception handler that sees an access violation first.

#include <windows.h>

#include <cstdio>

#include "GuardedPages.h"

namespace {

// What the handler needs, set once before it is installed.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): read by an exception handler
bool (*sealedAddress)(const void* address) = nullptr;
const char* named = "";
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Says what was reached when it was a sealed block, then lets the access
// violation end the program as it would have without the handler.
LONG WINAPI OnFault(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // The second parameter of an access violation is the address reached.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
        sealedAddress != nullptr &&
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): how Windows gives it
        sealedAddress(reinterpret_cast<const void*>(record.ExceptionInformation[1]))) {
        std::fputs(named, stderr);
        std::fflush(stderr);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

namespace guarded {

// VirtualAlloc hands out whole regions of the allocation granularity, so a
// sealed block takes one of those.
std::size_t PageSize() noexcept
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwAllocationGranularity;
}

void* Map(std::size_t size) noexcept
{
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void Seal(void* block, std::size_t size) noexcept
{
    DWORD before = 0;
    VirtualProtect(block, size, PAGE_NOACCESS, &before);
}

void Unmap(void* block, std::size_t /*size*/) noexcept
{
    VirtualFree(block, 0, MEM_RELEASE);
}

void NameAccessesTo(bool (*sealed)(const void* address), const char* what) noexcept
{
    sealedAddress = sealed;
    named = what;
    AddVectoredExceptionHandler(1, OnFault);
}

}  // namespace guarded
