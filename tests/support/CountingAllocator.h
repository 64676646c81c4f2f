#pragma once

#include <array>
#include <cstddef>
#include <string>

// What no sanitizer does, on every platform: planned allocation failures,
// the blocks that each operation makes and frees, and the check of new
// against delete[] that a replaced operator new hides from
// AddressSanitizer. Where no sanitizer runs (MinGW-w64), it also names a
// block deleted twice.
//
// A program that links CountingAllocator.cpp gets a global operator new and
// operator delete, in every form, that count the blocks alive and fail on
// request. They stop the program, saying why, when a block is deleted twice
// or was never made by new, and when it goes to the operator delete of
// another form than the operator new that made it. The tests use it to see
// that nothing leaks when memory runs out at any allocation, and to name a
// wrong delete, on every platform, sanitizers or not.

// Where AddressSanitizer runs (RESUME_CLONE_ADDRESS_SANITIZER), the allocator
// leaves it to watch every block, and to report a block deleted twice.
#include "LearnerWords.h"
#include "SanitizerReport.h"

namespace allocations {

// What a deleted block is filled with while the allocator holds it back
// (outside AddressSanitizer, and unless it is sealed), as a debug heap
// fills one: a read through a pointer to a deleted object finds these bytes
// instead of its old values.
constexpr unsigned char kDeletedByte = 0xDD;

// Blocks that operator new has handed out and operator delete has not yet
// taken back.
std::size_t Alive();

// Calls of operator new so far, failed ones included.
std::size_t Made();

enum class Failure {
    Once,       // only the planned allocation fails, as after a passing shortage
    FromThenOn  // it and every later one fail, as when memory has run out
};

// Makes the nth allocation from now on fail (1 is the next one), as `how`
// says, until Stop is called. A throwing operator new then throws
// std::bad_alloc, a nothrow one returns null.
void FailAt(std::size_t nth, Failure how);

// From now on, blocks of the usual alignment live on pages of their own,
// and a deleted one is sealed while it is held back: a read or a write
// through a pointer to it stops the program, saying so. For a counted run
// of a program, which makes few blocks; AddressSanitizer, where it runs,
// finds such a use itself, and this does nothing.
void SealDeletedBlocks();

// Lets every allocation succeed again.
void Stop();

// Whether an allocation has failed since the last FailAt.
bool HasFailed();

// A planned failure put aside, as Suspend leaves it for Resume.
struct Plan {
    bool active = false;
    bool onward = false;
    std::size_t remaining = 0;  // allocations to go before the planned one
};

// Lets every allocation succeed for now, and says what was planned.
Plan Suspend();

// Plans again what Suspend put aside, counting from now.
void Resume(const Plan& plan);

// Lets every allocation succeed while it lives, and then plans again what
// was planned: a test's report of a fault must not fail for want of memory.
class Unfailing {
public:
    Unfailing() : plan(Suspend()) {}
    ~Unfailing() { Resume(plan); }

    Unfailing(const Unfailing&) = delete;
    Unfailing& operator=(const Unfailing&) = delete;
    Unfailing(Unfailing&&) = delete;
    Unfailing& operator=(Unfailing&&) = delete;

private:
    Plan plan;
};

// Plans a failure for as long as it lives, so that an assertion that fails
// while it is planned still lets the test report it.
class FailingAt {
public:
    FailingAt(std::size_t nth, Failure how) { FailAt(nth, how); }
    ~FailingAt() { Stop(); }

    FailingAt(const FailingAt&) = delete;
    FailingAt& operator=(const FailingAt&) = delete;
    FailingAt(FailingAt&&) = delete;
    FailingAt& operator=(FailingAt&&) = delete;
};

// The blocks that the calls of operator new after call `made` (a Made() of
// before) made and that are still alive: it puts at most `room` of them in
// `blocks`, and says how many there are.
std::size_t AliveSince(std::size_t made, const void** blocks, std::size_t room);

// A leak: a run, or an operation on an object that lives on (not
// `wholeRun`), that left `grown` more objects alive than there were before
// it, with where those that the calls of operator new after call `made`
// made, and that are still alive, were made, where a sanitizer knows it.
// For a whole run those are the objects that leaked. For an operation they
// may not be: one of them may instead have taken the place of an older
// object that nothing deletes now, so the words say both. In the learner's
// words (LearnerWords.tsv).
inline std::string LeakSince(std::size_t made, std::size_t grown, bool wholeRun)
{
    constexpr std::size_t kShown = 8;
    std::array<const void*, kShown> blocks{};
    const std::size_t count = AliveSince(made, blocks.data(), blocks.size());
    std::string words =
        learner_words::Words(wholeRun ? "alloc-run-grew" : "alloc-operation-grew", {std::to_string(grown)});
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
    // Each place once, with how many objects were made there.
    std::array<std::string, kShown> places;
    std::array<std::size_t, kShown> times{};
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < count && i < kShown; ++i) {
        std::string where = sanitizer_report::WhereMade(blocks.at(i));
        if (where.empty()) {
            where = learner_words::Words("outside-the-project");
        }
        std::size_t at = 0;
        while (at < distinct && places.at(at) != where) {
            ++at;
        }
        if (at == distinct) {
            places.at(distinct++) = where;
        }
        ++times.at(at);
    }
    for (std::size_t i = 0; i < distinct; ++i) {
        words += learner_words::Words(i == 0 ? "alloc-still-alive" : "alloc-and-more-alive",
                                      {std::to_string(times.at(i)), places.at(i)});
    }
    if (count > kShown) {
        words += learner_words::Words("alloc-more", {std::to_string(count - kShown)});
    }
#else
    static_cast<void>(count);
    words += learner_words::Words("alloc-no-places");
#endif
    return words;
}

}  // namespace allocations
