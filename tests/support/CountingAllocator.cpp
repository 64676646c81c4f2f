// The global operator new and operator delete, every form of them, on top of
// malloc and free, with a count of the blocks alive and a failure on
// request. The counters are atomics so that a thread of a test framework
// cannot tear them. Each block carries the form of operator new that made
// it, and an operator delete of another form stops the program: malloc and
// free below would hide such a mismatch even from AddressSanitizer.

#include "CountingAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The forms of operator new, each of which has its own operator delete.
enum class Form : unsigned char { Single, Array, AlignedSingle, AlignedArray };

const char* Named(Form form) noexcept
{
    switch (form) {
    case Form::Single:
        return "operator new";
    case Form::Array:
        return "operator new[]";
    case Form::AlignedSingle:
        return "the aligned operator new";
    case Form::AlignedArray:
        return "the aligned operator new[]";
    }
    return "an unknown operator new";
}

// What a block carries just before the address that operator new hands
// out: the block that malloc made, for free, and the form that made it.
struct Header {
    void* outer;
    Form form;
};

// A block of `size` bytes at a multiple of `alignment`, or null. It is cut
// from a larger one that malloc makes, with room for the header and for the
// steps to the next aligned address; malloc has no portable aligned form
// (MSVC lacks aligned_alloc). A request too large to carve that way fails,
// as any other shortage does. The block is never empty, so that each one
// has an address of its own.
void* Allocate(std::size_t size, std::size_t alignment, Form form) noexcept
{
    const std::size_t extra = sizeof(Header) + alignment;
    if (ThisCallFails() || size > kLargestBlock - std::min(extra, kLargestBlock)) {
        return nullptr;
    }
    // operator new cannot be built on itself; malloc is what lies below it.
    void* const outer = std::malloc(size + extra);  // NOLINT(cppcoreguidelines-no-malloc)
    if (outer == nullptr) {
        return nullptr;
    }
    // Pointer steps are the only way to carve a block; nothing here reads
    // or writes outside the one that malloc made.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    void* inner = static_cast<char*>(outer) + sizeof(Header);
    std::size_t room = size + alignment;
    if (std::align(alignment, size, inner, room) == nullptr) {
        std::free(outer);  // NOLINT(cppcoreguidelines-no-malloc)
        return nullptr;
    }
    const Header header{outer, form};
    std::memcpy(static_cast<char*>(inner) - sizeof header, &header, sizeof header);
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    alive.fetch_add(1);
    return inner;
}

// Takes back a block that operator new of the same form made, and stops
// the program, saying so, when another form made it.
void Release(void* inner, Form form) noexcept
{
    if (inner == nullptr) {
        return;
    }
    Header header{};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): see Allocate
    std::memcpy(&header, static_cast<const char*>(inner) - sizeof header, sizeof header);
    if (header.form != form) {
        // fprintf allocates through malloc, not through operator new.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
        std::fprintf(stderr, "counting allocator: a block that %s made was given to the operator delete of %s\n",
                     Named(header.form), Named(form));
        std::abort();
    }
    alive.fetch_sub(1);
    std::free(header.outer);  // NOLINT(cppcoreguidelines-no-malloc)
}

// The forms with the usual alignment hand out what suits any type that
// needs no more.
constexpr std::size_t kUsualAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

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
    return OrThrow(Allocate(size, kUsualAlignment, Form::Single));
}
void* operator new[](std::size_t size)
{
    return OrThrow(Allocate(size, kUsualAlignment, Form::Array));
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size, kUsualAlignment, Form::Single);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size, kUsualAlignment, Form::Array);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return OrThrow(Allocate(size, static_cast<std::size_t>(alignment), Form::AlignedSingle));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return OrThrow(Allocate(size, static_cast<std::size_t>(alignment), Form::AlignedArray));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size, static_cast<std::size_t>(alignment), Form::AlignedSingle);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& /*tag*/) noexcept
{
    return Allocate(size, static_cast<std::size_t>(alignment), Form::AlignedArray);
}

void operator delete(void* block) noexcept
{
    Release(block, Form::Single);
}
void operator delete[](void* block) noexcept
{
    Release(block, Form::Array);
}
void operator delete(void* block, std::size_t /*size*/) noexcept
{
    Release(block, Form::Single);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept
{
    Release(block, Form::Array);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept
{
    Release(block, Form::Single);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept
{
    Release(block, Form::Array);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept
{
    Release(block, Form::AlignedSingle);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept
{
    Release(block, Form::AlignedArray);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    Release(block, Form::AlignedSingle);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    Release(block, Form::AlignedArray);
}
void operator delete(void* block, std::align_val_t /*alignment*/, const std::nothrow_t& /*tag*/) noexcept
{
    Release(block, Form::AlignedSingle);
}
void operator delete[](void* block, std::align_val_t /*alignment*/, const std::nothrow_t& /*tag*/) noexcept
{
    Release(block, Form::AlignedArray);
}
