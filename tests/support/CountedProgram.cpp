// Makes the program, linked with this file and the counting allocator, a
// counted one, for the tests to run as a child process. Before main starts
// it reads which allocation of the run is to fail from the environment:
//   RESUME_CLONE_FAILING_ALLOCATION=3    only the third fails
//   RESUME_CLONE_FAILING_ALLOCATION=3+   the third and every later one fail
// After main has returned it writes one line to standard error:
//   allocations: 9 made, 0 alive
// counting only what the run itself made, and, in a sanitized build, when
// blocks are still alive, a line before it that says where each was made
// ("a leak: ..."). No sanitizer plans an allocation failure or counts a
// run's blocks, so the tests of memory running out rely on it on every
// platform.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CountingAllocator.h"
#include "LearnerWords.h"

namespace {

constexpr const char* kFailingAllocation = "RESUME_CLONE_FAILING_ALLOCATION";

class RunReport {
public:
    RunReport()
    {
        allocations::SealDeletedBlocks();
        const char* planned =
            std::getenv(kFailingAllocation);  // NOLINT(concurrency-mt-unsafe): one thread, before main
        if (planned == nullptr) {
            return;
        }
        char* end = nullptr;
        const unsigned long nth = std::strtoul(planned, &end, 10);
        allocations::FailAt(nth, *end == '+' ? allocations::Failure::FromThenOn : allocations::Failure::Once);
    }

    // printf allocates through malloc, not through operator new, so it can
    // report even when every operator new fails.
    ~RunReport()
    {
#if defined(RESUME_CLONE_ADDRESS_SANITIZER)
        // Where each block still alive was made, on a line of its own
        // before the count: LeakSanitizer misses a block that a register or
        // the stack still points to.
        if (allocations::Alive() > aliveBefore) {
            const allocations::Unfailing unfailing;
            const std::string leak =
                allocations::LeakSince(madeBefore, allocations::Alive() - aliveBefore, true) + "\n";
            std::fputs(leak.c_str(), stderr);
            constexpr std::size_t kMostTold = 8;
            std::array<const void*, kMostTold> blocks{};
            const std::size_t alive = allocations::AliveSince(madeBefore, blocks.data(), blocks.size());
            sanitizer_report::TellLeaked(blocks.data(), std::min(alive, blocks.size()));
        }
#else
        // Without a sanitizer the count is all there is to say of a leak.
        if (allocations::Alive() > aliveBefore) {
            const allocations::Unfailing unfailing;
            const std::string words =
                learner_words::Words("alloc-run-grew", {std::to_string(allocations::Alive() - aliveBefore)}) +
                learner_words::Words("alloc-no-places") + "\n";
            learner_words::Record(learner_words::Rank::Memory, "leak counted", words.c_str(), "");
        }
#endif
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): printf is what works without operator new
        std::fprintf(stderr, "allocations: %lu made, %lu alive\n",
                     static_cast<unsigned long>(allocations::Made() - madeBefore),
                     static_cast<unsigned long>(allocations::Alive() - aliveBefore));
    }

    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;
    RunReport(RunReport&&) = delete;
    RunReport& operator=(RunReport&&) = delete;

private:
    std::size_t madeBefore = allocations::Made();
    std::size_t aliveBefore = allocations::Alive();
};

// Made before main and gone after it, like every object of static storage.
const RunReport report;

}  // namespace
