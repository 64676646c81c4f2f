// The global operator new and operator delete, every form of them, on top of
// malloc and free, with a count of the blocks alive and a failure on
// request. Each block that is alive has an entry in a table of its own,
// with the form of operator new that made it, so that a delete can tell a
// block that it may free from one that was deleted already or never made
// by new, and from one that another form made; it stops the program, saying
// which, rather than let malloc and free below hide the mistake. A block is
// exactly what malloc makes, with nothing before or after it, so that
// AddressSanitizer and valgrind see every byte past its ends.

#include "CountingAllocator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#if defined(_WIN32)
#include <malloc.h>  // _aligned_malloc
#endif

namespace {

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

bool IsAligned(Form form)
{
    return form == Form::AlignedSingle || form == Form::AlignedArray;
}

// Says what went wrong and stops the program. fprintf allocates through
// malloc, not through operator new, so it works from inside operator delete.
[[noreturn]] void Halt(const char* what) noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): printf is what works without operator new
    std::fprintf(stderr, "counting allocator: %s\n", what);
    std::abort();
}

// A block from the C library, at the usual alignment or at `alignment`;
// malloc has no portable aligned form (MSVC lacks aligned_alloc), so the
// aligned forms take what each system has. Never empty, so that each block
// has an address of its own.
void* Obtain(std::size_t size, std::size_t alignment, Form form) noexcept
{
    size = std::max<std::size_t>(size, 1);
    // operator new cannot be built on itself; malloc is what lies below it.
    // NOLINTBEGIN(cppcoreguidelines-no-malloc)
    if (!IsAligned(form)) {
        return std::malloc(size);
    }
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    void* block = nullptr;
    return posix_memalign(&block, std::max(alignment, sizeof(void*)), size) == 0 ? block : nullptr;
#endif
    // NOLINTEND(cppcoreguidelines-no-malloc)
}

void GiveBack(void* block, Form form) noexcept
{
    // NOLINTBEGIN(cppcoreguidelines-no-malloc): see Obtain
#if defined(_WIN32)
    if (IsAligned(form)) {
        _aligned_free(block);
        return;
    }
#else
    static_cast<void>(form);
#endif
    std::free(block);
    // NOLINTEND(cppcoreguidelines-no-malloc)
}

// The blocks alive, by address, with the form that made each. This is the
// allocator under operator new, so its state cannot live in anything that
// operator new would allocate: it is a table of fixed size, found by
// linear probing, behind one lock.
struct Entry {
    void* block = nullptr;  // null for a free slot
    Form form = Form::Single;
};

constexpr unsigned kTableBits = 17;
constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;

// A block that has been deleted is held back for a while before it goes
// back to malloc, so that its bytes stay as they were: a second delete
// through a stale pointer then finds it missing from the table, instead of
// finding another block that malloc made at the same address. Under
// AddressSanitizer, which holds freed blocks back itself and reports any
// use of them, a block goes back at once.
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
constexpr std::size_t kHeldBack = 0;
#else
constexpr std::size_t kHeldBack = 4096;
#endif

struct State {
    std::mutex lock;
    std::array<Entry, kTableSize> table{};
    std::size_t alive = 0;
    std::size_t made = 0;         // calls of operator new, failed ones included
    std::size_t failingCall = 0;  // the number of the call that fails; 0 for none
    bool failingOnward = false;
    bool failed = false;
    std::array<Entry, std::max<std::size_t>(kHeldBack, 1)> heldBack{};
    std::size_t nextHeldBack = 0;

    // The table's entry at `slot`, which SlotOf and Next keep inside it.
    Entry& At(std::size_t slot)
    {
        return table[slot];  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
    }
};

// Made on first use, so that it is ready for an operator new that a static
// constructor calls before this file's own are run, and never destroyed, so
// that it still serves an operator delete that a static destructor calls.
// It lives in storage of its own, which placement new fills without
// allocating.
State& Shared()
{
    alignas(State) static std::array<unsigned char, sizeof(State)> storage;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one state of the allocator
    static auto* const shared = new (storage.data()) State();
    return *shared;
}

std::size_t SlotOf(const void* block)
{
    // Fibonacci hashing spreads neighbouring addresses over the table.
    constexpr auto kMultiplier = static_cast<std::size_t>(0x9E3779B97F4A7C15ULL);
    // An address is a number only through this cast.
    const auto address =
        reinterpret_cast<std::uintptr_t>(block);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return (static_cast<std::size_t>(address) * kMultiplier) >> (std::numeric_limits<std::size_t>::digits - kTableBits);
}

std::size_t Next(std::size_t slot)
{
    return (slot + 1) & (kTableSize - 1);
}

// Under the lock: stops the program when the table is full: that many
// blocks alive at once is a leak in a loop.
void Remember(State& state, void* block, Form form) noexcept
{
    if (state.alive >= kTableSize / 2) {
        Halt("more blocks alive at once than this allocator can track: is something made with new in a loop and "
             "never deleted?");
    }
    std::size_t slot = SlotOf(block);
    while (state.At(slot).block != nullptr) {
        slot = Next(slot);
    }
    state.At(slot) = {block, form};
    ++state.alive;
}

// Under the lock: takes the block out of the table and tells the form that
// made it, or stops the program when the table does not hold it.
Form Forget(State& state, void* block) noexcept
{
    std::size_t slot = SlotOf(block);
    while (state.At(slot).block != block) {
        if (state.At(slot).block == nullptr) {
            Halt("a block was deleted twice, or never made by new: delete was given a block that is not alive");
        }
        slot = Next(slot);
    }
    const Form form = state.At(slot).form;
    // Moves later entries of the run back into the gap, so that every entry
    // stays reachable from its own slot without a tombstone.
    std::size_t gap = slot;
    for (std::size_t next = Next(gap); state.At(next).block != nullptr; next = Next(next)) {
        const std::size_t home = SlotOf(state.At(next).block);
        // The entry may fill the gap when its home does not lie after the
        // gap, in the run's order, up to where it sits.
        if (((next - home) & (kTableSize - 1)) >= ((next - gap) & (kTableSize - 1))) {
            state.At(gap) = state.At(next);
            gap = next;
        }
    }
    state.At(gap) = {};
    --state.alive;
    return form;
}

// Under the lock: counts one call of operator new, and tells whether it is
// to fail.
bool ThisCallFails(State& state)
{
    const std::size_t call = ++state.made;
    if (state.failingCall != 0 && (call == state.failingCall || (state.failingOnward && call > state.failingCall))) {
        state.failed = true;
        return true;
    }
    return false;
}

// No object is larger than the largest difference of two pointers, so a
// request for more fails here, before malloc sees it: the same answer that
// malloc would give, and one that AddressSanitizer's malloc would instead
// report as an error.
constexpr auto kLargestBlock = static_cast<std::size_t>(PTRDIFF_MAX);

// A block of `size` bytes at a multiple of `alignment`, or null.
void* Allocate(std::size_t size, std::size_t alignment, Form form) noexcept
{
    State& state = Shared();
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        if (ThisCallFails(state)) {
            return nullptr;
        }
    }
    if (size > kLargestBlock - std::min(alignment, kLargestBlock)) {
        return nullptr;
    }
    void* const block = Obtain(size, alignment, form);
    if (block != nullptr) {
        const std::lock_guard<std::mutex> guard(state.lock);
        Remember(state, block, form);
    }
    return block;
}

// Takes back a block that operator new of the same form made.
void Release(void* block, Form form) noexcept
{
    State& state = Shared();
    if (block == nullptr) {
        return;
    }
    Entry leaving{block, form};
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        const Form madeBy = Forget(state, block);
        if (madeBy != form) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): see Halt
            std::fprintf(stderr, "counting allocator: a block that %s made was given to the operator delete of %s\n",
                         Named(madeBy), Named(form));
            std::abort();
        }
        if (kHeldBack > 0) {
            std::swap(leaving, state.heldBack.at(state.nextHeldBack));
            state.nextHeldBack = (state.nextHeldBack + 1) % state.heldBack.size();
        }
    }
    if (leaving.block != nullptr) {
        GiveBack(leaving.block, leaving.form);
    }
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
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    return state.alive;
}

std::size_t Made()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    return state.made;
}

void FailAt(std::size_t nth, Failure how)
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.failed = false;
    state.failingOnward = how == Failure::FromThenOn;
    state.failingCall = state.made + nth;
}

void Stop()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.failingCall = 0;
}

bool HasFailed()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    return state.failed;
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
