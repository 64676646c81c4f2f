// The global operator new and operator delete, every form of them, on top of
// malloc and free, with a count of the blocks alive and a failure on
// request. The counters are atomics so that a thread of a test framework
// cannot tear them.

#include "CountingAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// This is the allocator under operator new, so its state cannot live in
// anything that operator new would allocate: it is plain global atomics.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::atomic<std::size_t> alive{0};
std::atomic<std::size_t> made{0};
std::atomic<std::size_t> failingCall{0};  // the number of the call that fails; 0 for none
std::atomic<bool> failingOnward{false};
std::atomic<bool> failed{false};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Counts one call of operator new, and tells whether it is to fail.
bool ThisCallFails()
{
    const std::size_t call = made.fetch_add(1) + 1;
    const std::size_t planned = failingCall.load();
    if (planned != 0 && (call == planned || (failingOnward.load() && call > planned))) {
        failed.store(true);
        return true;
    }
    return false;
}

// No object is larger than the largest difference of two pointers, so a
// request for more fails here, before malloc sees it: the same answer that
// malloc would give, without the arithmetic below wrapping around.
constexpr auto kLargestBlock = static_cast<std::size_t>(PTRDIFF_MAX);

// A block that suits any type of the usual alignment, or null. The block is
// never empty, so that each one has an address of its own.
void* Allocate(std::size_t size) noexcept
{
    if (ThisCallFails() || size > kLargestBlock) {
        return nullptr;
    }
    // operator new cannot be built on itself; malloc is what lies below it.
    void* block = std::malloc(size == 0 ? 1 : size);  // NOLINT(cppcoreguidelines-no-malloc)
    if (block != nullptr) {
        alive.fetch_add(1);
    }
    return block;
}

void Release(void* block) noexcept
{
    if (block != nullptr) {
        alive.fetch_sub(1);
        std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
    }
}

// An over-aligned block is cut from a larger one: the address of the larger
// block is kept in the bytes just before the aligned one, where Release
// finds it. malloc has no portable aligned form (MSVC lacks aligned_alloc).
// A request too large to carve that way fails, as any other shortage does.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    const auto bytes = static_cast<std::size_t>(alignment);
    // Room for the address, and for the steps to the next aligned one.
    const std::size_t extra = sizeof(void*) + bytes;
    const std::size_t outerSize = size <= kLargestBlock - std::min(extra, kLargestBlock) ? size + extra : SIZE_MAX;
    void* const outer = Allocate(outerSize);
    if (outer == nullptr) {
        return nullptr;
    }
    // Pointer steps are the only way to carve a block; nothing here reads
    // outside the one that Allocate made.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    void* inner = static_cast<char*>(outer) + sizeof(void*);
    std::size_t room = outerSize - sizeof(void*);
    if (std::align(bytes, size, inner, room) == nullptr) {
        Release(outer);
        return nullptr;
    }
    std::memcpy(static_cast<char*>(inner) - sizeof(void*), &outer, sizeof outer);
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return inner;
}

void ReleaseAligned(void* inner) noexcept
{
    if (inner == nullptr) {
        return;
    }
    void* outer = nullptr;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): see AllocateAligned
    std::memcpy(&outer, static_cast<const char*>(inner) - sizeof(void*), sizeof outer);
    Release(outer);
}

// What the throwing forms hand back: the block, or std::bad_alloc in its
// place. A failure throws at once: this allocator has no new-handler to try
// first, and tests want the failure they planned.
void* OrThrow(void* block)
{
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

namespace allocations {

std::size_t Alive()
{
    return alive.load();
}

std::size_t Made()
{
    return made.load();
}

void FailAt(std::size_t nth, Failure how)
{
    failed.store(false);
    failingOnward.store(how == Failure::FromThenOn);
    failingCall.store(made.load() + nth);
}

void Stop()
{
    failingCall.store(0);
}

bool HasFailed()
{
    return failed.load();
}

}  // namespace allocations

// The replaceable forms, as the standard lists them. Sized deletes take the
// size only as a hint, which malloc does not need.
void* operator new(std::size_t size)
{
    return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size)
{
    return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& /*tag*/) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& /*tag*/) noexcept
{
    return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept
{
    Release(block);
}
void operator delete[](void* block) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept
{
    Release(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept
{
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept
{
    Release(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept
{
    ReleaseAligned(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept
{
    ReleaseAligned(block);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    ReleaseAligned(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    ReleaseAligned(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/, const std::nothrow_t& /*tag*/) noexcept
{
    ReleaseAligned(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/, const std::nothrow_t& /*tag*/) noexcept
{
    ReleaseAligned(block);
}
