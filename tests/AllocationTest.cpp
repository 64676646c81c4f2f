// The model under memory exhaustion: each operation runs with each of its
// allocations failing in turn. Every run must either succeed or throw
// std::bad_alloc, leave no block behind, and leave the résumé it worked on
// as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "CloneOf.h"
#include "CountingAllocator.h"
#include "CoutCapture.h"
#include "LearnerWords.h"
#include "ReadableBytes.h"
#include "Resume.h"
#include "RowName.h"
#include "SanitizerReport.h"

namespace {

using allocations::Failure;

// Longer than any string keeps in place, so that every copy of a field
// allocates; each field has its own letter, so that a mix-up shows.
constexpr std::size_t kLong = 40;
const std::string kName(kLong, 'n');
const std::string kSex(kLong, 's');
const std::string kAge(kLong, 'a');
const std::string kWorkDate(kLong, 'd');
const std::string kCompany(kLong, 'c');

// No model operation makes this many allocations: a run that still meets
// its planned failure here would go on failing for ever.
constexpr std::size_t kMostAllocations = 100;

std::string Printed(const Resume& resume)
{
    const CoutCapture capture;
    resume.Display();
    return capture.Text();
}

// One run of an operation with its nth allocation failing.
struct Trial {
    bool threw = false;          // it ended in std::bad_alloc
    bool failed = false;         // the planned failure came
    bool failedACheck = false;   // the operation itself failed a check of the test's
    std::size_t madeBefore = 0;  // calls of operator new before the run
    std::size_t aliveBefore = 0;
    std::size_t aliveAfter = 0;
    const Resume* held = nullptr;  // the résumé that the operation worked on
};

// How many failures the running test has reported so far.
int ReportedFailures()
{
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

template <typename Operation>
Trial RunWithFailureAt(std::size_t nth, Failure how, const Operation& operation, const Resume* held)
{
    Trial trial;
    trial.held = held;
    const int reportedBefore = ReportedFailures();
    trial.madeBefore = allocations::Made();
    trial.aliveBefore = allocations::Alive();
    {
        const allocations::FailingAt failing(nth, how);
        try {
            operation();
        } catch (const std::bad_alloc&) {
            trial.threw = true;
        }
        trial.failed = allocations::HasFailed();
    }
    trial.aliveAfter = allocations::Alive();
    trial.failedACheck = ReportedFailures() > reportedBefore;
    return trial;
}

// A run is sound when it threw exactly when an allocation failed, and left
// as many blocks alive as there were before it, either way. The count can
// move both ways: up when the operation left blocks behind, down when it
// freed blocks that it did not make, such as an entry that two résumés
// share and the one that did not make it deletes. A leak names where the
// blocks that the operation made and that are still alive were made: one of
// them may be the leak, or may have taken the place of the block that leaked.
// The objects that the run made and that the résumé it worked on now holds
// (a pointer to one lies in the résumé's bytes), where the run left more
// objects alive than before: each took the place of one that the résumé
// held, which nothing deletes now.
std::vector<const void*> PlacesTaken(const Trial& trial)
{
    constexpr std::size_t kRoom = 8;
    std::array<const void*, kRoom> made{};
    std::vector<const void*> taken;
    if (trial.held == nullptr || trial.aliveAfter <= trial.aliveBefore) {
        return taken;
    }
    const std::size_t count = std::min(allocations::AliveSince(trial.madeBefore, made.data(), made.size()), kRoom);
    const auto* const bytes = reinterpret_cast<const unsigned char*>(trial.held);  // NOLINT: the résumé's bytes
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t at = 0; at + sizeof(void*) <= sizeof(Resume); at += alignof(void*)) {
            const void* pointer = nullptr;
            // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): inside the résumé
            std::memcpy(static_cast<void*>(&pointer), bytes + at, sizeof pointer);
            if (pointer == made.at(i)) {
                taken.push_back(made.at(i));
            }
        }
    }
    return taken;
}

testing::AssertionResult PlaceTaken(const Trial& trial)
{
    const std::vector<const void*> taken = PlacesTaken(trial);
    if (taken.empty()) {
        return testing::AssertionSuccess();
    }
    const allocations::Unfailing unfailing;
    const char* const operation = testing::UnitTest::GetInstance()->current_test_info()->value_param();
    const std::string made = sanitizer_report::StatementThatMade(taken.front());
    const std::string words =
        learner_words::Words("place-taken", {std::string("Resume::") + (operation != nullptr ? operation : "?"),
                                             made.empty() ? learner_words::Words("made-unknown") : made});
    learner_words::Record(learner_words::Rank::Operation, ("place-taken " + made).c_str(), (words + "\n").c_str(), "");
    return testing::AssertionFailure() << words;
}

testing::AssertionResult Sound(const Trial& trial)
{
    if (!trial.failed) {
        testing::AssertionResult taken = PlaceTaken(trial);
        if (!taken) {
            return taken;
        }
    }
    if (trial.aliveAfter > trial.aliveBefore) {
        const std::string leak = allocations::LeakSince(trial.madeBefore, trial.aliveAfter - trial.aliveBefore, false);
        if (!trial.failed) {
            return testing::AssertionFailure() << leak;
        }
        return testing::AssertionFailure() << learner_words::Words("alloc-half-built", {leak});
    }
    if (trial.aliveAfter < trial.aliveBefore) {
        return testing::AssertionFailure()
               << learner_words::Words("alloc-freed-others", {std::to_string(trial.aliveBefore - trial.aliveAfter)});
    }
    if (trial.threw != trial.failed) {
        return testing::AssertionFailure()
               << (trial.failed ? "a failed allocation was swallowed" : "threw with memory to spare");
    }
    return testing::AssertionSuccess();
}

// What a failure's trace says of the run in which allocation `nth` was to
// fail.
std::string TheRun(const Trial& trial, std::size_t nth)
{
    return trial.failed ? learner_words::Words("run-allocation-fails", {std::to_string(nth)})
                        : learner_words::Words("run-no-allocation-fails");
}

// Reports the runs of an operation: its normal run first, on its own when
// it is at fault, since every failing run would repeat its fault; else each
// failing run, the first allocation failing in the first.
void Report(const Trial& normal, const std::vector<Trial>& failing)
{
    {
        SCOPED_TRACE(TheRun(normal, failing.size() + 1));
        const testing::AssertionResult sound = Sound(normal);
        EXPECT_TRUE(sound);
        if (!sound) {
            return;
        }
    }
    for (std::size_t nth = 1; nth <= failing.size(); ++nth) {
        SCOPED_TRACE(TheRun(failing[nth - 1], nth));
        EXPECT_TRUE(Sound(failing[nth - 1]));
    }
}

// Runs `operation` with its first allocation failing, then its second, and
// so on, until a run meets no failure: that last run is the operation as it
// normally runs. After each run that threw, `afterFailure` looks at what is
// left, with memory back. A run
// in which the operation itself failed a check ends the trials: each later
// run would fail the same way.
template <typename Operation, typename Check>
void EachAllocationFailsInTurn(Failure how, const Operation& operation, const Check& afterFailure,
                               const Resume* held = nullptr)
{
    std::vector<Trial> failing;
    for (std::size_t nth = 1; nth <= kMostAllocations; ++nth) {
        const Trial trial = RunWithFailureAt(nth, how, operation, held);
        if (trial.failedACheck) {
            return;
        }
        // A run that freed what it did not make is reported at once, and the
        // operation is not run again: the next run would free the same
        // blocks a second time.
        if (trial.aliveAfter < trial.aliveBefore) {
            SCOPED_TRACE(TheRun(trial, nth));
            EXPECT_TRUE(Sound(trial));
            return;
        }
        if (!trial.failed) {
            EXPECT_GT(nth, 1U) << "the operation allocated nothing, so no failure was tried";
            Report(trial, failing);
            return;
        }
        if (trial.threw) {
            SCOPED_TRACE(TheRun(trial, nth));
            afterFailure();
        }
        failing.push_back(trial);
    }
    ADD_FAILURE() << "the operation made more than " << kMostAllocations << " allocations";
}

constexpr std::array kFailures{Failure::Once, Failure::FromThenOn};

const char* Named(Failure how)
{
    return how == Failure::Once ? "only that allocation fails" : "it and every later one fail";
}

// A résumé with every field long, as the other résumés of these tests.
std::unique_ptr<Resume> Filled()
{
    auto resume = std::make_unique<Resume>(kName);
    resume->SetPersonalInfo(kSex, kAge);
    resume->SetWorkExperience(kWorkDate, kCompany);
    return resume;
}

// The operations that make, copy or change a résumé, each given the filled
// résumé to work on; whatever fails, that résumé must print as before.
struct Operation {
    const char* what;
    void (*run)(Resume& source);

    // How a failure message shows the row.
    friend void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.what; }
};

class ResumeAllocationTest : public testing::TestWithParam<Operation> {};

TEST_P(ResumeAllocationTest, LeaksNothingAndLeavesTheResumeAsItWas)
{
    for (const Failure how : kFailures) {
        SCOPED_TRACE(Named(how));
        const std::unique_ptr<Resume> source = Filled();
        const std::string before = Printed(*source);
        EachAllocationFailsInTurn(
            how, [&] { GetParam().run(*source); },
            [&] {
                const testing::AssertionResult same = SameBytes(before, Printed(*source));
                if (!same) {
                    // Told for the verdict, at the operation.
                    const std::string named = std::string("Resume::") + GetParam().what;
                    ADD_FAILURE() << OperationMistake("half-done " + named,
                                                      learner_words::Words("operation-half-done", {named}))
                                  << "\n"
                                  << same.message();
                }
            },
            source.get());
    }
}

const std::array kOperations{
    Operation{"NamingConstructor", [](Resume& /*source*/) { const Resume made(kName); }},
    Operation{"Clone", [](Resume& source) { const auto copy = CloneOf(source); }},
    Operation{"CloneOfAClone",
              [](Resume& source) {
                  const auto copy = CloneOf(source);
                  const auto copyOfCopy = CloneOf(*copy);
              }},
    // The setters get values longer than the fields, so that a setter that
    // copied them into the old fields would have to allocate there.
    Operation{"SetPersonalInfo", [](Resume& source) { source.SetPersonalInfo(kAge + kSex, kSex + kAge); }},
    Operation{"SetWorkExperience",
              [](Resume& source) { source.SetWorkExperience(kCompany + kWorkDate, kWorkDate + kCompany); }},
};

INSTANTIATE_TEST_SUITE_P(EachOperation, ResumeAllocationTest, testing::ValuesIn(kOperations), RowName());

// Display builds each line before it prints it, so a failure prints either
// nothing or whole lines, and never a part of one.
TEST(ResumeDisplayAllocationTest, PrintsWholeLinesOrThrows)
{
    const std::unique_ptr<Resume> source = Filled();
    const std::string lines = Printed(*source);
    const std::string firstLine = lines.substr(0, lines.find('\n') + 1);
    for (const Failure how : kFailures) {
        SCOPED_TRACE(Named(how));
        CoutCapture capture(lines.size());
        EachAllocationFailsInTurn(
            how,
            [&] {
                capture.Restart();
                source->Display();
            },
            [&] {
                const std::string printed = capture.Text();
                EXPECT_TRUE(printed.empty() || printed == firstLine) << "printed: " << printed;
            });
        EXPECT_EQ(capture.Text(), lines);
    }
}

}  // namespace
