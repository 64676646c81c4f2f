#pragma once

#include <string>

// A build with AddressSanitizer or UndefinedBehaviorSanitizer links
// SanitizerReport.cpp into each test program and into the programs that the
// tests run. Before a sanitizer's own report, it says in a learner's words
// what went wrong and where in model/ or app/ (SanitizerReport.cpp has the
// one table of kinds), and for a leak, where each leaked block was made.

// Whether this build runs under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define RESUME_CLONE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESUME_CLONE_ADDRESS_SANITIZER 1
#endif
#endif

namespace sanitizer_report {

// Where AddressSanitizer saw `block` made, as the first frames in the
// project's own files ("model/Resume.cpp:14 in Resume::Resume(...), called
// from tests/ResumeTest.cpp:70 in ..."); empty in a build without it.
std::string WhereMade(const void* block);

// Called for each block that is still alive when a run stops on a
// mistake, with where it was made, so that the report shows what else the
// run still held: the counting allocator, where it is linked, names them.
using AliveLister = void (*)(void (*each)(const void* block, unsigned long size));
void ListAliveBlocksWith(AliveLister lister);

}  // namespace sanitizer_report
