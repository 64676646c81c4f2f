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

#include "GuardedPages.h"
#include "LearnerWords.h"
#include "SanitizerReport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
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

// Room for the words of one report, made without operator new.
constexpr std::size_t kWordsRoom = 1024;

bool IsAligned(Form form)
{
    return form == Form::AlignedSingle || form == Form::AlignedArray;
}

// Room for a short piece of the words, made without operator new.
constexpr std::size_t kPieceRoom = 128;

// "counting allocator: ", in the learner's words, made without operator new:
// the allocator may be stopping a run while it holds its lock.
std::array<char, kPieceRoom> Prefix() noexcept
{
    std::array<char, kPieceRoom> prefix{};
    learner_words::WordsInto(prefix.data(), prefix.size(), "alloc-prefix");
    return prefix;
}

// Records for the verdict what the allocator said: `words`, a line, under
// the key of the table that they come from.
void Recorded(const char* key, std::array<char, kWordsRoom>& words) noexcept
{
    const std::size_t length = std::min(std::strlen(words.data()), words.size() - 2);
    words.at(length) = '\n';
    words.at(length + 1) = '\0';
    std::array<char, kPieceRoom> named{};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): see Halt
    std::snprintf(named.data(), named.size(), "allocator %s", key);
    learner_words::Record(learner_words::Rank::Memory, named.data(), words.data(), "");
}

// Writes the allocator's words, which come from the table's row `key`,
// records them for the verdict, and stops the program. fprintf allocates
// through malloc, not through operator new, so it works from inside
// operator delete.
[[noreturn]] void SayAndStop(const char* key, std::array<char, kWordsRoom>& words) noexcept
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): printf is what works without operator new
    std::fprintf(stderr, "%s%s\n", Prefix().data(), words.data());
    Recorded(key, words);
    std::abort();
}

// Says what went wrong and stops the program. What it says comes from the
// learner's words (LearnerWords.tsv), put together in fixed storage: `what`
// is a key of that table.
[[noreturn]] void Halt(const char* what) noexcept
{
    std::array<char, kWordsRoom> words{};
    learner_words::WordsInto(words.data(), words.size(), what);
    SayAndStop(what, words);
}

// A delete[] of objects that have a destructor reads how many to destroy
// from just before the address it is given, and passes operator delete[]
// an address a few bytes earlier (the size of a std::size_t, or of two, or
// the objects' alignment). So each block of the plain operator new starts
// kLead bytes into what malloc made, after zeros: a delete[] of it destroys
// no object and hands over an address inside the lead, which names the
// mistake. AddressSanitizer reports the read of the count itself, at the
// line of the delete[], so there a block has no lead and keeps its left end
// watched.
constexpr std::size_t kCountRoom = 2 * alignof(std::max_align_t);  // the most that a count takes
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
constexpr std::size_t kLead = 0;
#else
constexpr std::size_t kLead = kCountRoom;
#endif

std::size_t LeadOf(Form form)
{
    return form == Form::Single ? kLead : 0;
}

// An address as the table keeps it: inverted, so that LeakSanitizer, which
// looks for pointers in every global, finds none to a block in the table
// and still sees a block that nothing else points to as leaked. Null stays
// null, for a free slot.
std::uintptr_t Hidden(const void* block)
{
    // An address is a number only through this cast.
    const auto address =
        reinterpret_cast<std::uintptr_t>(block);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return address == 0 ? 0 : ~address;
}

// A block as the allocator knows it.
struct Entry {
    std::uintptr_t hidden = 0;  // where the caller's bytes start, Hidden; 0 for a free slot
    std::size_t size = 0;       // how many bytes the caller asked for
    std::size_t serial = 0;     // which call of operator new made it
    Form form = Form::Single;
    bool guarded = false;  // on pages of its own, sealed once it is deleted

    [[nodiscard]] void* Block() const
    {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): see Hidden
        return hidden == 0 ? nullptr : reinterpret_cast<void*>(~hidden);
    }
    [[nodiscard]] bool Used() const { return hidden != 0; }
};

// The bytes that a block takes from the system: its lead and at least one
// byte, so that each block has an address of its own, in whole pages when
// it is guarded.
std::size_t Footprint(const Entry& entry, std::size_t pageSize)
{
    const std::size_t bytes = LeadOf(entry.form) + std::max<std::size_t>(entry.size, 1);
    return entry.guarded ? (bytes + pageSize - 1) / pageSize * pageSize : bytes;
}

// Where what the system gave for a block starts: at its lead.
unsigned char* Start(const Entry& entry)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): back over the lead, inside what was given
    return static_cast<unsigned char*>(entry.Block()) - LeadOf(entry.form);
}

// Storage for `wanted` (whose block is not yet known) from the system: guarded
// pages, or a block from the C library, at the usual alignment or at
// `alignment`. malloc has no portable aligned form (MSVC lacks
// aligned_alloc), so the aligned forms take what each system has.
void* Obtain(const Entry& wanted, std::size_t alignment, std::size_t pageSize) noexcept
{
    const std::size_t bytes = Footprint(wanted, pageSize);
    if (wanted.guarded) {
        return guarded::Map(bytes);
    }
    // operator new cannot be built on itself; malloc is what lies below it.
    // NOLINTBEGIN(cppcoreguidelines-no-malloc)
    if (!IsAligned(wanted.form)) {
        return std::malloc(bytes);
    }
#if defined(_WIN32)
    return _aligned_malloc(bytes, alignment);
#else
    void* block = nullptr;
    return posix_memalign(&block, std::max(alignment, sizeof(void*)), bytes) == 0 ? block : nullptr;
#endif
    // NOLINTEND(cppcoreguidelines-no-malloc)
}

void GiveBack(const Entry& entry, std::size_t pageSize) noexcept
{
    if (entry.guarded) {
        guarded::Unmap(Start(entry), Footprint(entry, pageSize));
        return;
    }
    // NOLINTBEGIN(cppcoreguidelines-no-malloc): see Obtain
#if defined(_WIN32)
    if (IsAligned(entry.form)) {
        _aligned_free(Start(entry));
        return;
    }
#endif
    std::free(Start(entry));
    // NOLINTEND(cppcoreguidelines-no-malloc)
}

// The blocks alive, by address, with the form that made each. This is the
// allocator under operator new, so its state cannot live in anything that
// operator new would allocate: it is a table of fixed size, found by
// linear probing, behind one lock.

constexpr unsigned kTableBits = 17;
constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;

// A block that has been deleted is filled with kDeletedByte and held back
// for a while before it goes back to malloc, as a debug heap does: a read
// through a stale pointer then finds that pattern rather than the old
// values, and a second delete finds the block missing from the table,
// instead of finding another block that malloc made at the same address.
// Under AddressSanitizer, which holds freed blocks back itself and reports
// any use of them, a block goes back at once.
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
    std::size_t pageSize = 0;  // not 0 once deleted blocks are sealed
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
void Remember(State& state, const Entry& entry) noexcept
{
    if (state.alive >= kTableSize / 2) {
        Halt("alloc-too-many");
    }
    std::size_t slot = SlotOf(entry.Block());
    while (state.At(slot).Used()) {
        slot = Next(slot);
    }
    state.At(slot) = entry;
    ++state.alive;
}

// Under the lock: the slot of a block that is alive, or null.
Entry* Find(State& state, const void* block)
{
    for (std::size_t slot = SlotOf(block); state.At(slot).Used(); slot = Next(slot)) {
        if (state.At(slot).hidden == Hidden(block)) {
            return &state.At(slot);
        }
    }
    return nullptr;
}

// An address `distance` bytes from `block`, which may lie outside any
// object: it is only looked up, never followed.
const void* Shifted(const void* block, std::ptrdiff_t distance)
{
    // An address is a number only through this cast.
    const auto address =
        reinterpret_cast<std::uintptr_t>(block);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return reinterpret_cast<const void*>(address + static_cast<std::uintptr_t>(distance));
}

// The block of `form` that is alive and starts a few bytes after (a
// positive `direction`) or before `block`, or null: where a delete[] of a
// block of the plain operator new, or a delete of one of operator new[]
// whose objects have destructors, points.
const Entry* NearALiveBlock(State& state, const void* block, std::ptrdiff_t direction, Form form)
{
    for (std::ptrdiff_t distance = 1; distance <= static_cast<std::ptrdiff_t>(kCountRoom); ++distance) {
        const Entry* const near = Find(state, Shifted(block, direction * distance));
        if (near != nullptr && near->form == form) {
            return near;
        }
    }
    return nullptr;
}

// Under the lock: stops the program with the words for `block`, which the
// operator new of `madeBy` made, given to the operator delete of `form`.
// Under AddressSanitizer it also says where the block was made and where
// it was given to delete; that takes memory, so the lock is let go first
// (the program stops right after) and no allocation is made to fail.
[[noreturn]] void HaltMismatch(State& state, const void* block, Form madeBy, Form form) noexcept
{
    std::string where;
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
    state.failingCall = 0;
    state.lock.unlock();
    try {
        where =
            learner_words::Words("alloc-where", {sanitizer_report::WhereMade(block), sanitizer_report::WhereCalled()});
    } catch (...) {
        where.clear();
    }
#else
    static_cast<void>(state);
    static_cast<void>(block);
#endif
    std::array<char, kWordsRoom> words{};
    if (madeBy == Form::Single && form == Form::Array) {
        learner_words::WordsInto(words.data(), words.size(), "alloc-array-of-one", {where});
    } else if (madeBy == Form::Array && form == Form::Single) {
        learner_words::WordsInto(words.data(), words.size(), "alloc-one-of-array", {where});
    } else {
        learner_words::WordsInto(words.data(), words.size(), "alloc-other-form", {Named(madeBy), Named(form), where});
    }
    SayAndStop(madeBy == Form::Single ? "alloc-array-of-one" : "alloc-one-of-array", words);
}

// Under the lock: for a block that is not alive, given to the operator
// delete of `form`, stops the program with the words for it. An address a
// few bytes from a live block of the other form is that block, given to
// the wrong delete. Any other is deleted twice or never made by new: under
// AddressSanitizer, which knows where such a block was made and freed,
// this returns, and free hands the block to it to report.
void HaltNotAlive(State& state, const void* block, Form form) noexcept
{
    if (const Entry* const near = form == Form::Array ? NearALiveBlock(state, block, 1, Form::Single) : nullptr) {
        HaltMismatch(state, near->Block(), Form::Single, form);
    }
    if (const Entry* const near = form == Form::Single ? NearALiveBlock(state, block, -1, Form::Array) : nullptr) {
        HaltMismatch(state, near->Block(), Form::Array, form);
    }
#if !defined(RESUME_CLONE_ADDRESS_SANITIZER)
    Halt("alloc-not-alive");
#endif
}

// Under the lock: takes the block out of the table and gives its entry, or
// stops the program, saying why, when the table does not hold it or
// another form made it; under AddressSanitizer, a block that the table
// does not hold gives an unused entry.
Entry Forget(State& state, void* block, Form form) noexcept
{
    Entry* const found = Find(state, block);
    if (found == nullptr) {
        HaltNotAlive(state, block, form);
        return {};
    }
    const Entry entry = *found;
    if (entry.form != form) {
        HaltMismatch(state, block, entry.form, form);
    }
    const auto slot = static_cast<std::size_t>(found - state.table.data());
    // Moves later entries of the run back into the gap, so that every entry
    // stays reachable from its own slot without a tombstone.
    std::size_t gap = slot;
    for (std::size_t next = Next(gap); state.At(next).Used(); next = Next(next)) {
        const std::size_t home = SlotOf(state.At(next).Block());
        // The entry may fill the gap when its home does not lie after the
        // gap, in the run's order, up to where it sits.
        if (((next - home) & (kTableSize - 1)) >= ((next - gap) & (kTableSize - 1))) {
            state.At(gap) = state.At(next);
            gap = next;
        }
    }
    state.At(gap) = {};
    --state.alive;
    return entry;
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
    std::size_t serial = 0;
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        if (ThisCallFails(state)) {
            return nullptr;
        }
        serial = state.made;
    }
    if (size > kLargestBlock - std::min(alignment, kLargestBlock)) {
        return nullptr;
    }
    // The page size is set once, before main, so it is read without the lock.
    Entry made{0, size, serial, form, state.pageSize != 0 && !IsAligned(form)};
    auto* const obtained = static_cast<unsigned char*>(Obtain(made, alignment, state.pageSize));
    if (obtained == nullptr) {
        return nullptr;
    }
    std::fill_n(obtained, LeadOf(form), 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): past the lead, inside what was given
    made.hidden = Hidden(obtained + LeadOf(form));
    const std::lock_guard<std::mutex> guard(state.lock);
    Remember(state, made);
    return made.Block();
}

// Takes back a block that operator new of the same form made.
void Release(void* block, Form form) noexcept
{
    State& state = Shared();
    if (block == nullptr) {
        return;
    }
    Entry leaving;
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        leaving = Forget(state, block, form);
        if (kHeldBack > 0) {
            // A sealed block cannot be read at all; any other holds the pattern.
            if (leaving.guarded) {
                guarded::Seal(Start(leaving), Footprint(leaving, state.pageSize));
            } else {
                std::fill_n(static_cast<unsigned char*>(block), leaving.size, allocations::kDeletedByte);
            }
            std::swap(leaving, state.heldBack.at(state.nextHeldBack));
            state.nextHeldBack = (state.nextHeldBack + 1) % state.heldBack.size();
        }
    }
    if (leaving.Used()) {
        GiveBack(leaving, state.pageSize);
    }
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
    else {
        // Deleted twice, or never made by new: AddressSanitizer reports it.
        std::free(block);  // NOLINT(cppcoreguidelines-no-malloc): see Obtain
    }
#endif
}

#if !defined(RESUME_CLONE_ADDRESS_SANITIZER)
// Whether `address` lies in a sealed block that is held back. It runs while
// the program stops, perhaps with the lock taken, so it takes no lock.
// The words of a use of a sealed block, made when the blocks are sealed.
std::array<char, kWordsRoom> sealedWords{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): made once

bool InASealedBlock(const void* address)
{
    State& state = Shared();
    const auto* const reached = static_cast<const unsigned char*>(address);
    const bool sealed = std::any_of(state.heldBack.begin(), state.heldBack.end(), [&](const Entry& entry) {
        const unsigned char* const start = Start(entry);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): the end of what was given
        return entry.guarded && reached >= start && reached < start + Footprint(entry, state.pageSize);
    });
    if (sealed) {
        // The program stops on it: the verdict hears of it first.
        learner_words::Record(learner_words::Rank::Memory, "allocator alloc-sealed", sealedWords.data(), "");
    }
    return sealed;
}
#endif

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

// Each block that is alive, for a report of a run that stopped. It runs
// while the program stops, so it takes no lock.
void ListAlive(void (*each)(const void* block, unsigned long size))
{
    for (const Entry& entry : Shared().table) {
        if (entry.Used()) {
            each(entry.Block(), static_cast<unsigned long>(entry.size));
        }
    }
}

// Before a sanitizer's report, which takes memory to put into words, every
// allocation succeeds again. It runs while the program stops, so it takes
// no lock.
void AllowEveryAllocation()
{
    Shared().failingCall = 0;
}

// Made before main: a sanitizer's report of a mistake lists what was alive.
[[maybe_unused]] const bool aliveListed = [] {
    sanitizer_report::ListAliveBlocksWith(ListAlive, AllowEveryAllocation);
    return true;
}();

}  // namespace

namespace allocations {

std::size_t AliveSince(std::size_t made, const void** blocks, std::size_t room)
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    std::size_t found = 0;
    for (const Entry& entry : state.table) {
        if (entry.Used() && entry.serial > made) {
            if (found < room) {
                blocks[found] = entry.Block();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic): inside room
            }
            ++found;
        }
    }
    return found;
}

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

void SealDeletedBlocks()
{
#if !defined(RESUME_CLONE_ADDRESS_SANITIZER)
    State& state = Shared();
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        state.pageSize = guarded::PageSize();
    }
    // The words are made now: a use of a sealed block stops the program
    // where nothing may allocate.
    std::array<char, kWordsRoom>& sealed = sealedWords;
    const auto prefix = Prefix();
    const std::size_t used = std::strlen(prefix.data());
    std::memcpy(sealed.data(), prefix.data(), used);
    learner_words::WordsInto(sealed.data() + used, sealed.size() - used - 1,
                             "alloc-sealed");  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    std::strncat(sealed.data(), "\n", sealed.size() - std::strlen(sealed.data()) - 1);
    guarded::NameAccessesTo(InASealedBlock, sealed.data());
#endif
}

void Stop()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.failingCall = 0;
}

Plan Suspend()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    Plan plan;
    if (state.failingCall != 0) {
        plan.active = true;
        plan.onward = state.failingOnward;
        plan.remaining = state.failingCall > state.made ? state.failingCall - state.made : 0;
    }
    state.failingCall = 0;
    return plan;
}

void Resume(const Plan& plan)
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.lock);
    // A single failure that has come already is not planned again.
    if (!plan.active || (plan.remaining == 0 && !plan.onward)) {
        return;
    }
    state.failingOnward = plan.onward;
    state.failingCall = state.made + std::max<std::size_t>(plan.remaining, 1);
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
