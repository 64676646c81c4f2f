// The counting allocator meets the standard it replaces: every form of
// operator new hands out storage of the size asked for, aligned as asked,
// or fails, with std::bad_alloc from the throwing forms and null from the
// nothrow ones. A request too large to meet must fail, not come back as a
// smaller block.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "CountingAllocator.h"
#include "LearnerWords.h"

namespace {

// The four forms of an aligned operator new, each with the delete that goes
// with it. Each gives null where the form itself would fail.
struct Form {
    const char* what;
    void* (*allocate)(std::size_t size, std::align_val_t alignment);
    void (*release)(void* block, std::align_val_t alignment);
};

// std::nothrow is a global of the library's, so the table is made when it
// is first asked for, not before main.
const std::array<Form, 4>& Forms()
{
    static const std::array<Form, 4> forms{
        Form{"single",
             [](std::size_t size, std::align_val_t alignment) -> void* {
                 try {
                     return ::operator new(size, alignment);
                 } catch (const std::bad_alloc&) {
                     return nullptr;
                 }
             },
             [](void* block, std::align_val_t alignment) { ::operator delete(block, alignment); }},
        Form{"array",
             [](std::size_t size, std::align_val_t alignment) -> void* {
                 try {
                     return ::operator new[](size, alignment);
                 } catch (const std::bad_alloc&) {
                     return nullptr;
                 }
             },
             [](void* block, std::align_val_t alignment) { ::operator delete[](block, alignment); }},
        Form{"nothrow single",
             [](std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment, std::nothrow); },
             [](void* block, std::align_val_t alignment) { ::operator delete(block, alignment, std::nothrow); }},
        Form{"nothrow array",
             [](std::size_t size, std::align_val_t alignment) {
                 return ::operator new[](size, alignment, std::nothrow);
             },
             [](void* block, std::align_val_t alignment) { ::operator delete[](block, alignment, std::nothrow); }},
    };
    return forms;
}

constexpr std::array kAlignments{std::align_val_t{32}, std::align_val_t{64}, std::align_val_t{4096}};

// Asks every form for each of `sizes` at each alignment, and hands what came
// back to `check`, which releases it.
template <typename Sizes, typename Check> void EachRequest(const Sizes& sizes, Check check)
{
    for (const Form& form : Forms()) {
        for (const std::align_val_t alignment : kAlignments) {
            for (const std::size_t size : sizes) {
                SCOPED_TRACE(std::string(form.what) + ", " + std::to_string(size) + " bytes aligned to " +
                             std::to_string(static_cast<std::size_t>(alignment)));
                const std::size_t aliveBefore = allocations::Alive();
                check(form, alignment, size, form.allocate(size, alignment));
                EXPECT_EQ(allocations::Alive(), aliveBefore) << "a block was left alive, or one too many freed";
            }
        }
    }
}

// Sizes that no block can have: the largest, those whose room for the
// alignment would wrap around, and one just past the largest object.
constexpr std::array kHugeSizes{SIZE_MAX, SIZE_MAX - 16, SIZE_MAX / 2 + 1, static_cast<std::size_t>(PTRDIFF_MAX)};

TEST(CountingAllocatorTest, AHugeAlignedRequestFailsInEveryForm)
{
    EachRequest(kHugeSizes, [](const Form& form, std::align_val_t alignment, std::size_t /*size*/, void* block) {
        EXPECT_EQ(block, nullptr) << "handed out a block smaller than asked";
        if (block != nullptr) {
            form.release(block, alignment);
        }
    });
}

TEST(CountingAllocatorTest, AnAlignedBlockIsAlignedAndWhole)
{
    constexpr std::array kSizes{std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{10000}};
    EachRequest(kSizes, [](const Form& form, std::align_val_t alignment, std::size_t size, void* block) {
        ASSERT_NE(block, nullptr);
        // An address is a number only through this cast.
        const auto address =
            reinterpret_cast<std::uintptr_t>(block);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        EXPECT_EQ(address % static_cast<std::size_t>(alignment), 0U);
        // Every byte is written: a block too small shows under the sanitizers.
        constexpr int kPattern = 0xA5;
        std::memset(block, kPattern, size);
        form.release(block, alignment);
    });
}

// While a report is made, a planned failure waits, and comes after it.
TEST(CountingAllocatorTest, APlannedFailureWaitsWhileUnfailingLives)
{
    for (const allocations::Failure how : {allocations::Failure::Once, allocations::Failure::FromThenOn}) {
        const allocations::FailingAt failing(1, how);
        {
            const allocations::Unfailing unfailing;
            const std::unique_ptr<int> made(new (std::nothrow) int(1));
            EXPECT_NE(made, nullptr) << "an allocation failed while Unfailing lived";
        }
        const std::unique_ptr<int> planned(new (std::nothrow) int(1));
        EXPECT_EQ(planned, nullptr) << "the planned failure did not come after Unfailing";
    }
}

// A delete that the allocator cannot take stops the program, saying why: a
// block that is not alive (deleted already, or never made by new), or one
// that another form of operator new made. malloc and free below the
// replacement would let either pass unseen, or crash later elsewhere.
constexpr std::size_t kSmall = 8;
constexpr std::align_val_t kOverAligned{64};

struct WrongDelete {
    const char* what;
    void* (*make)();
    void (*release)(void* block);
    std::string says;
};

// The learner's words, as a regular expression that matches them.
std::string Escaped(const std::string& words)
{
    std::string escaped;
    for (const char c : words) {
        if (std::strchr(R"(\^$.|?*+()[]{})", c) != nullptr) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// The words for a delete of the wrong form.
const std::string kArrayDeleteOfNew = Escaped(learner_words::Words("alloc-array-of-one"));
const std::string kDeleteOfNewArray = Escaped(learner_words::Words("alloc-one-of-array"));
// Under AddressSanitizer a block of the plain operator new has nothing
// before it, and the sanitizer stops the delete[] where it reads the count.
// Clang's build leaves that read of the count unchecked, and the allocator
// then stops the delete[] itself.
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
const std::string kArrayDeleteOfNewWithDestructor =
    "(AddressSanitizer: heap-buffer-overflow|" + kArrayDeleteOfNew + ")";
#else
const std::string kArrayDeleteOfNewWithDestructor = kArrayDeleteOfNew;
#endif

// An object whose destructor does something, so that new[] keeps a count of
// such objects before them, as it does for résumés.
struct WithDestructor {
    WithDestructor() = default;
    ~WithDestructor() { ++destroyed; }
    WithDestructor(const WithDestructor&) = delete;
    WithDestructor& operator=(const WithDestructor&) = delete;
    WithDestructor(WithDestructor&&) = delete;
    WithDestructor& operator=(WithDestructor&&) = delete;

    static inline int destroyed = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
};

// Storage that no operator new made.
alignas(std::max_align_t)
    std::array<char, kSmall> notFromNew{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// What a block deleted twice, or never made by new, is called: by
// AddressSanitizer, where it runs, which knows where the block was made and
// freed, and by the allocator elsewhere.
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
const std::string kNotAlive =
    "==AddressSanitizer== (" + learner_words::Opening("deleted-twice") + "|" + learner_words::Opening("bad-free") + ")";
#else
const std::string kNotAlive = Escaped(learner_words::Words("alloc-not-alive"));
#endif

const std::array kWrongDeletes{
    WrongDelete{"delete twice", [] { return ::operator new(kSmall); },
                [](void* block) {
                    void* volatile again = block;
                    ::operator delete(block);
                    ::operator delete(again);
                },
                kNotAlive},
    WrongDelete{"delete[] twice", [] { return ::operator new[](kSmall); },
                [](void* block) {
                    void* volatile again = block;
                    ::operator delete[](block);
                    ::operator delete[](again);
                },
                kNotAlive},
    WrongDelete{"delete of storage that new did not make", [] { return static_cast<void*>(notFromNew.data()); },
                [](void* block) { ::operator delete(block); }, kNotAlive},
    WrongDelete{"new[] then delete", [] { return ::operator new[](kSmall); },
                [](void* block) { ::operator delete(block); }, kDeleteOfNewArray},
    WrongDelete{"new then delete[]", [] { return ::operator new(kSmall); },
                [](void* block) { ::operator delete[](block); }, kArrayDeleteOfNew},
    // A delete[] of objects with a destructor first reads how many there
    // are from just before the address, and a delete of them gives
    // operator delete an address a few bytes past the block's start.
    WrongDelete{"new of an object with a destructor, then delete[]",
                [] { return static_cast<void*>(new WithDestructor()); },
                [](void* block) { delete[] static_cast<WithDestructor*>(block); }, kArrayDeleteOfNewWithDestructor},
    WrongDelete{"new[] of objects with a destructor, then delete",
                [] { return static_cast<void*>(new WithDestructor[2]); },
                [](void* block) { delete static_cast<WithDestructor*>(block); }, kDeleteOfNewArray},
    WrongDelete{"aligned new then delete", [] { return ::operator new(kSmall, kOverAligned); },
                [](void* block) { ::operator delete(block); },
                Escaped(learner_words::Words("alloc-other-form", {"the aligned operator new", "operator new"}))},
};

// Through a volatile, so that the compiler, which would warn of the
// mistake, cannot see where the block came from.
void Release(const WrongDelete& wrong)
{
    void* volatile block = wrong.make();
    wrong.release(block);
}

// GoogleTest's EXPECT_DEATH expands to more branches than the check of
// cognitive complexity allows in one function.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
TEST(CountingAllocatorDeathTest, AWrongDeleteStopsTheProgramSayingWhy)
{
    for (const WrongDelete& wrong : kWrongDeletes) {
        SCOPED_TRACE(wrong.what);
        EXPECT_DEATH(Release(wrong), wrong.says);
    }
}

#if !defined(RESUME_CLONE_ADDRESS_SANITIZER)
// A deleted block is held back filled with a pattern, so that a read
// through a stale pointer finds no old value; and in a counted run, where
// deleted blocks are sealed, such a read stops the program, saying so.
TEST(CountingAllocatorTest, ADeletedBlockHoldsOnlyThePattern)
{
    // Through a volatile, so that the compiler, which would warn of the read
    // after the delete, cannot see that it reads the same block.
    void* volatile block = ::operator new(kSmall);
    std::memset(block, 'x', kSmall);
    ::operator delete(block);
    // The block is held back, not freed, so it may still be read.
    const auto* const bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < kSmall; ++i) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        EXPECT_EQ(bytes[i], allocations::kDeletedByte) << "at byte " << i;
    }
}

void ReadAfterDelete()
{
    allocations::SealDeletedBlocks();
    auto* const volatile number = new int(1);
    delete number;
    // The mistake to name.
    // cppcheck-suppress deallocuse
    const volatile int read = *number;  // NOLINT(clang-analyzer-cplusplus.NewDelete)
    static_cast<void>(read);
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): see above
TEST(CountingAllocatorDeathTest, AReadOfASealedBlockStopsTheProgramSayingWhy)
{
    EXPECT_DEATH(ReadAfterDelete(), Escaped(learner_words::Opening("alloc-sealed")));
}
#endif

#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
// The allocator hands out exactly the block that malloc made, so that
// AddressSanitizer still stops any access past either end of it.
constexpr std::size_t kChars = 10;

struct OutOfBounds {
    const char* what;
    void (*access)(char* volatile chars);
};

// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-non-const-parameter): each reaches
// outside the block on purpose
const std::array kOutOfBounds{
    OutOfBounds{"a write of 1 byte past the end", [](char* volatile chars) { chars[kChars] = 'x'; }},
    OutOfBounds{"a write of 8 bytes past the end",
                [](char* volatile chars) { std::memset(chars + kChars, 'x', kSmall); }},
    OutOfBounds{"a write of 1 byte before the start", [](char* volatile chars) { chars[-1] = 'x'; }},
    OutOfBounds{"a read of 1 byte past the end",
                [](char* volatile chars) {
                    const volatile char read = chars[kChars];
                    static_cast<void>(read);
                }},
};

// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,readability-non-const-parameter)

void AccessOutside(const OutOfBounds& outOfBounds)
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): a block of new[], on purpose
    const std::unique_ptr<char[]> chars(new char[kChars]);
    outOfBounds.access(chars.get());
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): see above
TEST(CountingAllocatorDeathTest, AddressSanitizerStopsAnAccessOutsideABlock)
{
    for (const OutOfBounds& outOfBounds : kOutOfBounds) {
        SCOPED_TRACE(outOfBounds.what);
        EXPECT_DEATH(AccessOutside(outOfBounds), "AddressSanitizer: heap-buffer-overflow");
    }
}
#endif

}  // namespace
