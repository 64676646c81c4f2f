// A sanitizer's report, told first in a learner's words. AddressSanitizer,
// LeakSanitizer and UndefinedBehaviorSanitizer find every memory mistake
// and print where, but as a long report in their own terms, and the
// program stops before GoogleTest can say a word. So before each report
// this file prints one line with what happened, in the words of the table
// below, and the first frames in model/ or app/, then where the block was
// made and freed, and the blocks still alive when the run stopped; the
// whole report follows. No packaged tool puts a report in a learner's
// words. It acts where GCC or Clang sanitize a build on Linux or macOS; in
// any other build it only answers WhereMade with nothing.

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
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Where the project's files lie; a frame in model/ or app/ is the learner's.
#ifndef RESUME_CLONE_SOURCE_DIR
#error "RESUME_CLONE_SOURCE_DIR names the project's root"
#endif

namespace {

// ---- The one table: a report's kind, in a learner's words ----------------

struct Kind {
    std::string_view report;  // as the report's SUMMARY line, or UBSan's kind, names it
    std::string_view words;
};

constexpr std::array kKinds{
    Kind{"heap-use-after-free", "used after its delete: a pointer still pointed to an object that was deleted"},
    Kind{"double-free", "deleted twice"},
    Kind{"alloc-dealloc-mismatch", "delete[] of what new made, or delete of what new[] made"},
    Kind{"new-delete-type-mismatch",
         "deleted as another type than new made (through a base class without a virtual destructor, as a type "
         "of another size)"},
    Kind{"bad-free",
         "delete was given an address that new did not return (the elements of an array rather than its start, a "
         "member other than the first, a local, or a static)"},
    // GCC's delete[] of what plain new made first reads the array's count,
    // which lies just before the block.
    Kind{"heap-buffer-overflow",
         "a read or write outside a block (at a delete[], the count that delete[] reads before an array: "
         "delete[] of what new made)"},
    Kind{"stack-buffer-overflow", "a read or write outside a local variable or array"},
    Kind{"global-buffer-overflow", "a read or write outside a global or static variable or array"},
    Kind{"stack-use-after-return", "used after the function that held it returned: a pointer to a local variable"},
    Kind{"stack-use-after-scope", "used after the block that held it ended"},
    Kind{"null-deref", "a null pointer used"},
    Kind{"SEGV", "a pointer used that points to nothing of the program's (one never set, or to an object long gone)"},
    Kind{"stack-overflow", "the stack ran out: a function that calls itself without end"},
    Kind{"allocation-size-too-big",
         "new was asked for an impossible size: one computed wrongly (an unsigned number gone below zero), or "
         "read from an object that is gone or was never made"},
    Kind{"memory-leaks", "a leak: a block made with new and never deleted"},
    // UndefinedBehaviorSanitizer's kinds.
    Kind{"null-pointer-use", "a null pointer used"},
    Kind{"dynamic-type-mismatch",
         "an object used as a class that it is not (a wrong cast, a pointer never set, an object already deleted "
         "or gone out of scope, or, at a delete[], delete[] of what new made)"},
    Kind{"misaligned-pointer-use", "a pointer used that is not aligned for its type"},
    Kind{"signed-integer-overflow", "a signed integer overflowed"},
};

std::string_view WordsFor(std::string_view report)
{
    for (const Kind& kind : kKinds) {
        if (kind.report == report) {
            return kind.words;
        }
    }
    return {};
}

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

// ---- Frames ----------------------------------------------------------------

constexpr std::string_view kRoot = RESUME_CLONE_SOURCE_DIR "/";

// A frame as a report shows it: "#2 0x55d0 in Resume::~Resume() model/Resume.cpp:21".
struct Frame {
    std::string function;
    std::string file;  // relative to the project's root where it lies inside
    std::string line;
};

std::string Relative(std::string file)
{
    if (file.compare(0, kRoot.size(), kRoot) == 0) {
        file.erase(0, kRoot.size());
    }
    return file;
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool IsLearners(const Frame& frame)
{
    return StartsWith(frame.file, "model/") || StartsWith(frame.file, "app/");
}

// The tests' support (the counting allocator below every new and delete,
// this file) is no more the learner's story than the sanitizer's runtime.
bool IsProjects(const Frame& frame)
{
    return IsLearners(frame) || StartsWith(frame.file, "examples/") ||
           (StartsWith(frame.file, "tests/") && !StartsWith(frame.file, "tests/support/"));
}

// "model/Resume.cpp:21 in Resume::~Resume": the name without its
// parameters is enough.
std::string Named(const Frame& frame)
{
    const std::string name = frame.function.substr(0, frame.function.find('('));
    return frame.file + ":" + frame.line + " in " + (name.empty() ? frame.function : name);
}

// "model/Resume.cpp:21 in Resume::~Resume, called from app/main.cpp:51 in
// main": the first frame in the learner's files and the project's frame
// that called it; without one in the learner's files, the first of the
// project's; empty without either.
std::string Where(const std::vector<Frame>& frames)
{
    auto first = std::find_if(frames.begin(), frames.end(), IsLearners);
    if (first == frames.end()) {
        first = std::find_if(frames.begin(), frames.end(), IsProjects);
    }
    if (first == frames.end()) {
        return "";
    }
    const auto caller = std::find_if(std::next(first), frames.end(), IsProjects);
    return Named(*first) + (caller == frames.end() ? "" : ", called from " + Named(*caller));
}

// Where, or what a report says when it found no frame of the project's.
std::string WhereOrOutside(const std::vector<Frame>& frames)
{
    const std::string where = Where(frames);
    return where.empty() ? "a place outside this project's files" : where;
}

// The frames of a stack that AddressSanitizer recorded, each symbolized.
std::vector<Frame> Symbolized(void* const* pcs, std::size_t count)
{
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        std::array<char, 1024> text{};
        // A recorded frame is a return address: the call is just before it.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
        void* const call = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(pcs[i]) - 1);
        __sanitizer_symbolize_pc(call, "%s\x1f%l\x1f%f", text.data(), text.size());
        const std::string symbol(text.data());
        const std::size_t one = symbol.find('\x1f');
        const std::size_t two = symbol.find('\x1f', one == std::string::npos ? one : one + 1);
        if (two == std::string::npos) {
            continue;
        }
        frames.push_back(
            {symbol.substr(two + 1), Relative(symbol.substr(0, one)), symbol.substr(one + 1, two - one - 1)});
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

// ---- A report's text, read back -------------------------------------------

// One stack of a report: the lines "    #N 0x... in FUNCTION FILE:LINE[:COLUMN]"
// after the line that introduces it.
struct Stack {
    std::string title;
    std::vector<Frame> frames;
};

Frame FrameOf(const std::string& line)
{
    Frame frame;
    const std::size_t in = line.find(" in ");
    const std::size_t last = line.rfind(' ');
    if (in == std::string::npos || last <= in + 3) {
        return frame;
    }
    frame.function = line.substr(in + 4, last - in - 4);
    std::string location = line.substr(last + 1);
    // FILE:LINE:COLUMN, or FILE:LINE; a frame without a line has "(module+0x...)".
    const std::size_t colon = location.find(':');
    if (colon == std::string::npos || location[0] == '(') {
        return frame;
    }
    frame.file = Relative(location.substr(0, colon));
    const std::string rest = location.substr(colon + 1);
    frame.line = rest.substr(0, rest.find(':'));
    return frame;
}

std::vector<Stack> StacksOf(const std::string& report)
{
    std::vector<Stack> stacks;
    std::string title;
    bool inStack = false;
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = std::min(report.find('\n', start), report.size());
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(' ');
        const bool isFrame = first != std::string::npos && line[first] == '#' && line.find(" in ") != std::string::npos;
        if (isFrame && !inStack) {
            stacks.push_back({title, {}});
        }
        if (isFrame) {
            stacks.back().frames.push_back(FrameOf(line));
        } else if (first != std::string::npos) {
            title = line;
        }
        inStack = isFrame;
    }
    return stacks;
}

// The kind that a report's SUMMARY line names: "SUMMARY: AddressSanitizer:
// heap-use-after-free model/Resume.cpp:21 in ...".
std::string KindOf(const std::string& report)
{
    const std::string summary = "SUMMARY: AddressSanitizer: ";
    const std::size_t at = report.find(summary);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + summary.size();
    std::string kind = report.substr(from, report.find_first_of(" \n", from) - from);
    // A fault at an address in the first page is a null pointer used.
    if (kind == "SEGV" && report.find("address points to the zero page") != std::string::npos) {
        kind = "null-deref";
    }
    return kind;
}

const Stack* StackTitled(const std::vector<Stack>& stacks, std::string_view words)
{
    for (const Stack& stack : stacks) {
        if (stack.title.find(words) != std::string::npos) {
            return &stack;
        }
    }
    return nullptr;
}

// ---- What the run still held ---------------------------------------------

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

// How many blocks of the learner's the list shows at most.
constexpr int kMostAliveShown = 20;
int aliveShown = 0;

void SayAlive(const void* block, unsigned long size)
{
    if (aliveShown >= kMostAliveShown) {
        return;
    }
    const std::string where = sanitizer_report::WhereMade(block, kAliveFrames);
    if (!StartsWith(where, "model/") && !StartsWith(where, "app/")) {
        return;
    }
    if (aliveShown++ == 0) {
        Say("  still alive when the run stopped (a run that stops cannot say whether they would have been "
            "deleted), made in model/ or app/:\n");
    }
    Say("    " + std::to_string(size) + " bytes made at " + where + "\n");
}

void SayWhatWasAlive()
{
    if (aliveLister == nullptr) {
        return;
    }
    aliveShown = 0;
    aliveLister(SayAlive);
}

// ---- AddressSanitizer: the words before its report -----------------------

// While AddressSanitizer prints its report, standard error goes to
// /dev/null; the report comes back whole in ReportIn, after the words.
int savedError = -1;

void Divert()
{
    savedError = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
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

void SayStack(const char* what, const Stack* stack)
{
    if (stack == nullptr) {
        return;
    }
    Say(std::string("  ") + what + WhereOrOutside(stack->frames) + "\n");
}

// What the address was, where the report says it was no block of the heap:
// a global or static variable, with where it is defined, or a local one.
void SayVariable(const std::string& report)
{
    const std::string global = "global variable '";
    const std::size_t at = report.find(global);
    if (at != std::string::npos) {
        const std::size_t nameEnd = report.find('\'', at + global.size());
        const std::string defined = "defined in '";
        const std::size_t place = report.find(defined, nameEnd);
        if (nameEnd != std::string::npos && place != std::string::npos) {
            std::string where = report.substr(place + defined.size());
            where = Relative(where.substr(0, where.find_first_of("'\n")));
            // "file:line:column": the line is enough.
            const std::size_t lastColon = where.rfind(':');
            if (lastColon != std::string::npos && where.find(':') != lastColon) {
                where.erase(lastColon);
            }
            Say("  the address is that of the global or static variable '" +
                report.substr(at + global.size(), nameEnd - at - global.size()) + "', defined at " + where + "\n");
        }
        return;
    }
    if (report.find("is located in stack of thread") != std::string::npos) {
        Say("  the address is that of a local variable, on the stack\n");
    }
}

void ReportIn(const char* text)
{
    Restore();
    AllowAllocations();
    const std::string report(text);
    const std::string kind = KindOf(report);
    const std::vector<Stack> stacks = StacksOf(report);
    const std::string_view words = WordsFor(kind);
    Say("found by AddressSanitizer: " + (words.empty() ? kind : std::string(words)) + ", at " +
        WhereOrOutside(stacks.empty() ? std::vector<Frame>{} : stacks.front().frames) + "\n");
    SayVariable(report);
    SayStack("freed at ", StackTitled(stacks, "freed by thread"));
    SayStack("made at ", StackTitled(stacks, "allocated by thread"));
    SayWhatWasAlive();
    Say("AddressSanitizer's whole report:\n");
    Say(report);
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
    std::array<char, 64> path{};
    const char* const folder = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): at exit, one thread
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
        std::array<char, 4096> chunk{};
        ssize_t read = 0;
        while ((read = ::read(file, chunk.data(), chunk.size())) > 0) {
            report.append(chunk.data(), static_cast<std::size_t>(read));
        }
    }
    ::close(file);
    return report;
}

// At exit, after everything that main and the tests made should be gone:
// each leaked block with where it was made, then LeakSanitizer's report,
// and the status with which LeakSanitizer itself ends a leaking run.
void CheckLeaksAtExit()
{
    AllowAllocations();
    const std::string report = LeakReport();
    if (report.empty()) {
        return;
    }
    std::vector<std::string> said;
    for (const Stack& stack : StacksOf(report)) {
        if (stack.title.find("leak of") != std::string::npos) {
            const std::string where = Where(stack.frames);
            // Stacks that differ only outside the project's files say the same.
            if (std::find(said.begin(), said.end(), where) != said.end()) {
                continue;
            }
            said.push_back(where);
            Say("found by LeakSanitizer: a leak: a block made at " + WhereOrOutside(stack.frames) +
                " was never deleted (" + stack.title.substr(0, stack.title.find(" allocated from")) + ")\n");
        }
    }
    Say("LeakSanitizer's whole report:\n");
    Say(report);
    ::_exit(23);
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
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own name
__attribute__((weak)) void __ubsan_get_current_report_data(const char** kind, const char** message, const char** file,
                                                           unsigned* line, unsigned* column, char** address);
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own name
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
    const std::string_view words = WordsFor(kind);
    std::string said(message);
    if (!said.empty()) {
        said[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(said[0])));
    }
    // Its place is the check's; the stack says which of the learner's
    // functions it was in, and who called it.
    const std::string where = sanitizer_report::WhereCalled();
    Say("found by UndefinedBehaviorSanitizer: " +
        (words.empty() ? std::string("undefined behaviour") : std::string(words)) + ", at " +
        (where.empty() ? Relative(file) + ":" + std::to_string(line) : where) + " (" + said + ")\n");
    SayWhatWasAlive();
}

// AddressSanitizer calls this before it prints a report.
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own name
void __asan_on_error()
{
    Divert();
}

// The options that every sanitized program of the project starts with; an
// ASAN_OPTIONS or UBSAN_OPTIONS of the environment adds to them. Paths in
// reports are relative to the project's root, the leak check at exit is
// CheckLeaksAtExit's, and a pointer to a local variable used after its
// function returned is caught.
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own name
const char* __asan_default_options()
{
    return "strip_path_prefix=" RESUME_CLONE_SOURCE_DIR "/:leak_check_at_exit=0:detect_stack_use_after_return=1";
}
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's own name
const char* __ubsan_default_options()
{
    return "strip_path_prefix=" RESUME_CLONE_SOURCE_DIR "/:print_stacktrace=1:halt_on_error=1";
}
}

namespace sanitizer_report {

std::string WhereMade(const void* block, std::size_t frames)
{
    std::array<void*, sanitizer_report::kMostFrames> trace{};
    int thread = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the interface takes a plain pointer, and only reads
    const std::size_t count =
        __asan_get_alloc_stack(const_cast<void*>(block), trace.data(), std::min(frames, trace.size()), &thread);
    return Where(Symbolized(trace.data(), count));
}

std::string WhereCalled()
{
    return Where(CurrentFrames());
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

void ListAliveBlocksWith(AliveLister /*lister*/, void (* /*allow*/)()) {}

}  // namespace sanitizer_report

#endif
