// A sanitizer's report, told in a learner's words. AddressSanitizer,
// LeakSanitizer and UndefinedBehaviorSanitizer find every memory mistake
// and print where, but as a long report in their own terms, and the
// program stops before GoogleTest can say a word. So this file takes each
// report from the sanitizer, keeps it whole in a file under the build
// folder, and says instead what the learner did, at which statement of
// model/ or app/ (SanitizerReading.cpp reads the report), in the words of
// the table (LearnerWords.tsv), then the objects still alive when the run
// stopped and the report's file; each mistake is recorded for the verdict
// after the test run. No packaged tool puts a report in a learner's words.
// It acts where GCC or Clang sanitize a build on Linux or macOS; in any
// other build it only answers WhereMade with nothing.

#include "SanitizerReport.h"

#if defined(RESUME_CLONE_ADDRESS_SANITIZER) && !defined(_WIN32)

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

#include <fcntl.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "LearnerWords.h"
#include "SanitizerReading.h"

// Whether the sanitizer's heap holds a block now; every sanitizer runtime
// has it, but GCC ships no header that declares it.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): the runtime's own names
extern "C" int __sanitizer_get_ownership(const volatile void* block);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

// Where the project's files lie; a frame in model/ or app/ is the learner's.
#ifndef RESUME_CLONE_SOURCE_DIR
#error "RESUME_CLONE_SOURCE_DIR names the project's root"
#endif

namespace {

// ---- Output that allocates nothing, for the middle of a report -----------

void Say(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// ---- Frames and the learner's files --------------------------------------

constexpr std::string_view kRoot = RESUME_CLONE_SOURCE_DIR;

using sanitizer_reading::Frame;
using sanitizer_reading::Mistake;

// A line of one of the project's files, without its indentation.
std::string SourceLine(const std::string& file, const std::string& line)
{
    std::ifstream in(std::string(kRoot) + "/" + file);
    const long number = std::strtol(line.c_str(), nullptr, 10);
    std::string text;
    for (long n = 1; n <= number && std::getline(in, text); ++n) {
    }
    if (!in) {
        return "";
    }
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

const sanitizer_reading::SourceLines kSource = SourceLine;

// The frames of a stack that AddressSanitizer recorded, each symbolized.
std::vector<Frame> Symbolized(void* const* pcs, std::size_t count)
{
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        constexpr std::size_t kSymbolRoom = 1024;
        std::array<char, kSymbolRoom> text{};
        // A recorded frame is a return address: the call is just before it.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr,cppcoreguidelines-pro-bounds-pointer-arithmetic)
        void* const call = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(pcs[i]) - 1);
        __sanitizer_symbolize_pc(call, "%s\x1f%l\x1f%f", text.data(), text.size());
        const std::string symbol(text.data());
        const std::size_t one = symbol.find('\x1f');
        const std::size_t two = symbol.find('\x1f', one == std::string::npos ? one : one + 1);
        if (two == std::string::npos) {
            continue;
        }
        frames.push_back({symbol.substr(two + 1), sanitizer_reading::Relative(symbol.substr(0, one), kRoot),
                          symbol.substr(one + 1, two - one - 1)});
    }
    return frames;
}

// The frames of the running thread, from here outward.
std::vector<Frame> CurrentFrames()
{
    struct Stack {
        std::array<void*, sanitizer_report::kMostFrames> pcs{};
        std::size_t count = 0;
    } stack;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* argument) {
            auto& collected = *static_cast<Stack*>(argument);
            if (collected.count == collected.pcs.size()) {
                return _URC_END_OF_STACK;
            }
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
            collected.pcs.at(collected.count++) = reinterpret_cast<void*>(_Unwind_GetIP(context));
            return _URC_NO_REASON;
        },
        &stack);
    return Symbolized(stack.pcs.data(), stack.count);
}

// The stacks that AddressSanitizer keeps of a block: where it was made,
// and where it was freed, if it was.
std::vector<Frame> MadeStack(const void* block, std::size_t frames = sanitizer_report::kMostFrames)
{
    std::array<void*, sanitizer_report::kMostFrames> trace{};
    int thread = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the interface takes a plain pointer, and only reads
    void* const address = const_cast<void*>(block);
    const std::size_t count = __asan_get_alloc_stack(address, trace.data(), std::min(frames, trace.size()), &thread);
    return Symbolized(trace.data(), count);
}

std::vector<Frame> FreedStack(const void* block)
{
    std::array<void*, sanitizer_report::kMostFrames> trace{};
    int thread = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): see MadeStack
    const std::size_t count = __asan_get_free_stack(const_cast<void*>(block), trace.data(), trace.size(), &thread);
    return Symbolized(trace.data(), count);
}

// Where a block of the learner's was made, as the words say a statement.
std::string MadeBy(const void* block, std::size_t frames)
{
    const std::vector<Frame> made = MadeStack(block, frames);
    return made.empty() ? "" : sanitizer_reading::MadeBy(made, kSource);
}

// ---- Saying a mistake ------------------------------------------------------

// The path of a file of the project's build as the learner reads it from
// the project's root.
std::string Shown(const std::string& path)
{
    return sanitizer_reading::Relative(path, kRoot);
}

// Writes a tool's whole report to a file of its own; says which, or empty.
std::string Kept(const std::string& tool, const std::string& report)
{
    const std::string path = learner_words::NewReportFile(tool);
    const learner_words::RoomToWrite room;
    std::ofstream out(path, std::ios::binary);
    out << report;
    return out ? path : "";
}

std::string WordsOf(const Mistake& mistake)
{
    std::vector<std::string_view> values(mistake.values.begin(), mistake.values.end());
    std::string words;
    // The table's slots take at most three values.
    values.resize(3);
    words = learner_words::Words(mistake.kind, {values[0], values[1], values[2]}) + "\n";
    for (const sanitizer_reading::Detail& detail : mistake.details) {
        // A detail's values, each of which may hold several apart.
        std::vector<std::string> parts;
        for (const std::string& value : detail.values) {
            for (std::size_t from = 0;;) {
                const std::size_t apart = value.find('\x1f', from);
                parts.push_back(value.substr(from, apart == std::string::npos ? apart : apart - from));
                if (apart == std::string::npos) {
                    break;
                }
                from = apart + 1;
            }
        }
        parts.resize(std::max<std::size_t>(parts.size(), 4));
        words += learner_words::Words(detail.kind, {parts[0], parts[1], parts[2], parts[3]}) + "\n";
    }
    return words;
}

// Says a mistake on standard error, under the tool's name, with the file of
// the whole report, and records it for the verdict; `more` is said after.
void Tell(const std::string& tool, const std::vector<Mistake>& mistakes, const std::string& report,
          const std::string& more = "")
{
    const std::string path = report.empty() ? "" : Kept(tool, report);
    const std::string whole = path.empty() ? "" : learner_words::Words("the-whole-report", {Shown(path)}) + "\n";
    std::string said;
    for (const Mistake& mistake : mistakes) {
        const std::string words = WordsOf(mistake);
        said += "==";
        said += tool;
        said += "== ";
        said += words;
        const std::string by = learner_words::Words("found-by", {learner_words::Words("tool " + tool)});
        learner_words::Record(learner_words::Rank::Memory, mistake.key.c_str(), (words + by + "\n").c_str(),
                              Shown(path).c_str(), mistake.order.c_str());
    }
    // The report's summary, in the tool's own terms, closes the words.
    const std::size_t summary = report.find("SUMMARY: ");
    const std::string last =
        summary == std::string::npos ? "" : report.substr(summary, report.find('\n', summary) - summary) + "\n";
    Say(said + more + whole + last);
}

// ---- What the run still held ---------------------------------------------

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the state
// that the sanitizers' callbacks share, set once before main or in the one
// report of a run.
sanitizer_report::AliveLister aliveLister = nullptr;
void (*allowAllocations)() = nullptr;

// Before any words: a test that makes allocations fail must not make the
// report fail.
void AllowAllocations()
{
    if (allowAllocations != nullptr) {
        allowAllocations();
    }
}

// How many frames of each block's stack are looked at for the learner's
// own: a block that model/ or app/ made has them next to operator new, and
// looking at every frame of every block of GoogleTest's would take seconds.
constexpr std::size_t kAliveFrames = 6;

// How many objects of the learner's the list shows at most.
constexpr int kMostAliveShown = 20;
int aliveShown = 0;
std::string aliveWords;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void SayAlive(const void* block, unsigned long size)
{
    if (aliveShown >= kMostAliveShown) {
        return;
    }
    // One symbolized stack serves both to see whether the learner's code
    // made the block and to say where.
    const std::vector<Frame> made = MadeStack(block, kAliveFrames);
    if (std::none_of(made.begin(), made.end(), sanitizer_reading::IsLearners)) {
        return;
    }
    if (aliveShown++ == 0) {
        aliveWords += learner_words::Words("still-alive") + "\n";
    }
    aliveWords +=
        learner_words::Words("alive-object", {std::to_string(size), sanitizer_reading::MadeBy(made, kSource)}) + "\n";
}

std::string WhatWasAlive()
{
    aliveWords.clear();
    if (aliveLister != nullptr) {
        aliveShown = 0;
        aliveLister(SayAlive);
    }
    return aliveWords;
}

// The objects that new made and free was given: the allocator's table still
// holds them, but AddressSanitizer's heap no longer does.
std::vector<Mistake> freedNotDeleted;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): see aliveLister

void CheckFreed(const void* block, unsigned long /*size*/)
{
    if (__sanitizer_get_ownership(block) == 0) {
        sanitizer_reading::Stacks stacks;
        stacks.freed = FreedStack(block);
        stacks.made = MadeStack(block);
        freedNotDeleted.push_back(sanitizer_reading::FreedNotDeleted(stacks, kSource));
    }
}

// ---- AddressSanitizer: the words before its report -----------------------

// While AddressSanitizer prints its report, standard error goes to
// /dev/null; the report comes whole to ReportIn, which keeps it in a file.
int savedError = -1;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): see aliveLister

void Divert()
{
    savedError = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);  // NOLINT(cppcoreguidelines-pro-type-vararg): POSIX's open
    if (savedError < 0 || null < 0) {
        return;
    }
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

void Restore()
{
    if (savedError >= 0) {
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
        savedError = -1;
    }
}

void ReportIn(const char* text)
{
    Restore();
    AllowAllocations();
    const std::string report(text);
    Tell("AddressSanitizer", {sanitizer_reading::FromAddressReport(report, kRoot, kSource)}, report, WhatWasAlive());
}

// Made before main: AddressSanitizer hands each report to ReportIn.
[[maybe_unused]] const bool reportsTold = [] {
    __asan_set_error_report_callback(ReportIn);
    return true;
}();

// ---- LeakSanitizer: the leak check at exit, in words first ---------------

// The report of a leak check, which LeakSanitizer prints on standard
// error: read back from a file that stands in for it meanwhile.
std::string LeakReport()
{
    constexpr std::size_t kPathRoom = 64;
    std::array<char, kPathRoom> path{};
    const char* const folder = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): at exit, one thread
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): a path in fixed storage
    std::snprintf(path.data(), path.size(), "%s/leaks-XXXXXX", folder != nullptr && *folder != '\0' ? folder : "/tmp");
    const int file = ::mkstemp(path.data());
    if (file < 0) {
        return "";
    }
    ::unlink(path.data());
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    const int leaked = __lsan_do_recoverable_leak_check();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string report;
    if (leaked != 0) {
        ::lseek(file, 0, SEEK_SET);
        constexpr std::size_t kChunk = 4096;
        std::array<char, kChunk> chunk{};
        ssize_t read = 0;
        while ((read = ::read(file, chunk.data(), chunk.size())) > 0) {
            report.append(chunk.data(), static_cast<std::size_t>(read));
        }
    }
    ::close(file);
    return report;
}

// At exit, after everything that main and the tests made should be gone:
// an object given to free rather than delete, then each leaked object with
// the statement that made it, the objects that nothing pointed to first,
// and the status with which LeakSanitizer itself ends a leaking run.
void CheckLeaksAtExit()
{
    AllowAllocations();
    freedNotDeleted.clear();
    if (aliveLister != nullptr) {
        aliveLister(CheckFreed);
    }
    const std::string report = LeakReport();
    std::vector<Mistake> mistakes = freedNotDeleted;
    const std::vector<Mistake> leaks = sanitizer_reading::FromLeakReport(report, kRoot, kSource);
    mistakes.insert(mistakes.end(), leaks.begin(), leaks.end());
    if (mistakes.empty()) {
        return;
    }
    Tell(leaks.empty() ? "AddressSanitizer" : "LeakSanitizer", mistakes, report);
    constexpr int kLeakSanitizersStatus = 23;  // as LeakSanitizer itself ends a leaking run
    ::_exit(kLeakSanitizersStatus);
}

[[maybe_unused]] const bool leaksChecked = [] {
    std::atexit(CheckLeaksAtExit);
    return true;
}();

}  // namespace

// ---- UndefinedBehaviorSanitizer: the words before its report -------------

// Its runtime calls this before it prints a report, and gives the report's
// kind, message and place through the second, which only a build with it
// has.
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the runtime's own name
__attribute__((weak)) void __ubsan_get_current_report_data(const char** kind, const char** message, const char** file,
                                                           unsigned* line, unsigned* column, char** address);
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the runtime's own name
void __ubsan_on_report()
{
    if (__ubsan_get_current_report_data == nullptr) {
        return;
    }
    AllowAllocations();
    const char* kind = "";
    const char* message = "";
    const char* file = "";
    unsigned line = 0;
    unsigned column = 0;
    char* address = nullptr;
    __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);
    constexpr std::size_t kAddressRoom = 32;
    std::array<char, kAddressRoom> shown{};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): an address as text
    std::snprintf(shown.data(), shown.size(), "%p", static_cast<void*>(address));
    // Its place is the check's; the stack says which of the learner's
    // statements it was in, and who called it.
    std::vector<Frame> stack = CurrentFrames();
    if (std::none_of(stack.begin(), stack.end(), sanitizer_reading::IsLearners)) {
        stack.insert(stack.begin(), Frame{"", sanitizer_reading::Relative(file, kRoot), std::to_string(line)});
    }
    const std::string report = std::string(kind) + ": " + file + ":" + std::to_string(line) + ":" +
                               std::to_string(column) + ": " + message + "\n";
    Tell("UndefinedBehaviorSanitizer",
         {sanitizer_reading::FromUndefinedBehaviour(kind, message, shown.data(), stack, kSource)}, report,
         WhatWasAlive());
}

// AddressSanitizer calls this before it prints a report.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the runtime's own name
void __asan_on_error()
{
    Divert();
}

// The options that every sanitized program of the project starts with; an
// ASAN_OPTIONS or UBSAN_OPTIONS of the environment adds to them. Paths in
// reports are relative to the project's root, the leak check at exit is
// CheckLeaksAtExit's, and a pointer to a local variable used after its
// function returned is caught. UndefinedBehaviorSanitizer's own report,
// with its stack, follows the words (the words say the place).
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the runtime's own name
const char* __asan_default_options()
{
    return "strip_path_prefix=" RESUME_CLONE_SOURCE_DIR "/:leak_check_at_exit=0:detect_stack_use_after_return=1";
}
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the runtime's own name
const char* __ubsan_default_options()
{
    return "strip_path_prefix=" RESUME_CLONE_SOURCE_DIR "/:print_stacktrace=0:halt_on_error=1";
}
}

namespace sanitizer_report {

std::string WhereMade(const void* block, std::size_t frames)
{
    return sanitizer_reading::Where(MadeStack(block, frames));
}

std::string WhereCalled()
{
    return sanitizer_reading::Where(CurrentFrames());
}

std::string StatementThatMade(const void* block)
{
    return MadeBy(block, kMostFrames);
}

void TellLeaked(const void* const* blocks, std::size_t count)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): a counted array
    const std::vector<const void*> leaked(blocks, blocks + count);
    // An object that another leaked one points to leaked with it: it is the
    // other that nothing pointed to, as LeakSanitizer says.
    const auto heldByAnother = [&leaked](const void* block) {
        return std::any_of(leaked.begin(), leaked.end(), [block](const void* other) {
            const auto* const bytes = static_cast<const unsigned char*>(other);
            const std::size_t size = __sanitizer_get_ownership(other) != 0 ? __sanitizer_get_allocated_size(other) : 0;
            for (std::size_t at = 0; other != block && at + sizeof block <= size; at += alignof(void*)) {
                const void* held = nullptr;
                // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): inside the block
                std::memcpy(static_cast<void*>(&held), bytes + at, sizeof held);
                if (held == block) {
                    return true;
                }
            }
            return false;
        });
    };
    std::vector<Mistake> leaks;
    std::vector<Mistake> held;
    for (const void* block : leaked) {
        // One that free was given is said as such at exit.
        if (__sanitizer_get_ownership(block) == 0) {
            continue;
        }
        const std::vector<Frame> made = MadeStack(block);
        // What the runtime or GoogleTest keeps is not the learner's to delete.
        if (std::none_of(made.begin(), made.end(), sanitizer_reading::IsLearners)) {
            continue;
        }
        const bool direct = !heldByAnother(block);
        sanitizer_reading::AddLeak(direct ? leaks : held, sanitizer_reading::Leaked(made, direct, kSource));
    }
    // An object held only by leaked ones is lost with them: where one that
    // nothing held is told, the mistake is told once, at that one.
    if (leaks.empty()) {
        leaks = std::move(held);
    }
    sanitizer_reading::SortLeaks(leaks);
    if (!leaks.empty()) {
        Tell("counting allocator", leaks, "");
    }
}

void ListAliveBlocksWith(AliveLister lister, void (*allow)())
{
    aliveLister = lister;
    allowAllocations = allow;
}

}  // namespace sanitizer_report

#else

namespace sanitizer_report {

std::string WhereMade(const void* /*block*/, std::size_t /*frames*/)
{
    return "";
}

std::string WhereCalled()
{
    return "";
}

std::string StatementThatMade(const void* /*block*/)
{
    return "";
}

void TellLeaked(const void* const* /*blocks*/, std::size_t /*count*/) {}

void ListAliveBlocksWith(AliveLister /*lister*/, void (* /*allow*/)()) {}

}  // namespace sanitizer_report

#endif
