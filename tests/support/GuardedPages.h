#pragma once

#include <cstddef>

// Blocks on pages of their own, which can be sealed so that any access to
// them stops the program. The counting allocator keeps the blocks of a
// counted run on such pages and seals each one that is deleted, so that a
// read through a pointer to a deleted object is caught where it happens
// and named, instead of reading stale bytes. Each platform family
// implements this in a file of its own. No packaged tool does this where no
// sanitizer runs: MinGW-w64 has no sanitizer runtime, so the Windows build,
// under Wine here, gets its words for a use after delete from these pages.
// Under AddressSanitizer nothing is sealed.
namespace guarded {

// The size of a page: a sealed block takes whole pages.
std::size_t PageSize() noexcept;

// Pages for a block of `size` bytes, readable and writable, or null.
void* Map(std::size_t size) noexcept;

// Makes the pages of a block that Map made unreachable: any later access
// to them stops the program.
void Seal(void* block, std::size_t size) noexcept;

// Gives the pages of a block that Map made back to the system.
void Unmap(void* block, std::size_t size) noexcept;

// From now on, an access to an address for which `sealed` is true stops the
// program with `what` on standard error first; any other crash goes on as
// it would have. `sealed` runs while the program is stopping, so it may
// take no lock and allocate nothing.
void NameAccessesTo(bool (*sealed)(const void* address), const char* what) noexcept;

}  // namespace guarded
