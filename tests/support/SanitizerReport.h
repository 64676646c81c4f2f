#pragma once

#include <cstddef>
#include <string>

// A build with AddressSanitizer or UndefinedBehaviorSanitizer links
// SanitizerReport.cpp into each test program and into the programs that the
// tests run. Before a sanitizer's own report, it says in a learner's words
// what went wrong and where in model/ or app/ (SanitizerReport.cpp has the
// one table of kinds), and for a leak, where each leaked block was made.

// Whether this build runs under AddressSanitizer.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): #if reads it, in every file of the tests
#if defined(__SANITIZE_ADDRESS__)
#define RESUME_CLONE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESUME_CLONE_ADDRESS_SANITIZER 1
#endif
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace sanitizer_report {

// The most frames of a stack that a report looks at.
constexpr std::size_t kMostFrames = 64;

// Where AddressSanitizer saw `block` made, as the first frames in the
// project's own files among the first `frames` of its stack
// ("model/Resume.cpp:14 in Resume::Resume(...), called from
// tests/ResumeTest.cpp:70 in ..."); empty in a build without it.
std::string WhereMade(const void* block, std::size_t frames = kMostFrames);

// The learner's statement that made `block`, with the one of theirs that
// made it for that one ("`a = new Resume(\"Ruvo\");` at app/main.cpp:29 in
// main, through ..."), in the learner's words; empty in a build without
// AddressSanitizer.
std::string StatementThatMade(const void* block);

// Where the function that calls this was called from, as WhereMade says it;
// empty in a build without AddressSanitizer.
std::string WhereCalled();

// Says, and records for the verdict, that each of `count` objects was never
// deleted, with the statement that made it: for the counting allocator's
// count of a run, which sees what LeakSanitizer misses (an object that a
// register or the stack still points to). Nothing in a build without
// AddressSanitizer.
void TellLeaked(const void* const* blocks, std::size_t count);

// The counting allocator, where it is linked, gives a report what else the
// run still held when it stopped on a mistake: `lister` calls `each` for
// every block still alive. `allow` makes every allocation succeed again,
// since putting a report into words takes memory, and a test may be making
// allocations fail.
using AliveLister = void (*)(void (*each)(const void* block, unsigned long size));
void ListAliveBlocksWith(AliveLister lister, void (*allow)());

}  // namespace sanitizer_report
