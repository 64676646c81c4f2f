// A test program that crashes where no sanitizer reports it (a build
// without one, as MinGW-w64's for Windows; or an abort) still says which
// test ended and how, before it ends: "the test ResumeTest.Foo ended on a
// segmentation fault at address 0x8: a null pointer used". Otherwise CTest
// shows only its own frame and "SegFault". No packaged tool adds words to a
// crash on every platform that the tests run on: the sanitizers do it only
// where they run. Under AddressSanitizer, which reports every fault itself,
// this leaves the faults to it and names only an abort.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LearnerWords.h"
#include "SanitizerReport.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// An address in the first page is what a null pointer, or a member reached
// through one, points to.
constexpr std::uintptr_t kFirstPage = 4096;

// What it says is put together in fixed storage, from the learner's words
// (LearnerWords.tsv): a crash may come while the counting allocator holds
// its lock, so nothing here may allocate.
constexpr std::size_t kAddressRoom = 256;
constexpr std::size_t kWordsRoom = 1024;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the words of the one crash
std::array<char, kAddressRoom> addressWords{};

const char* AtAddress(std::uintptr_t address)
{
    constexpr std::size_t kNumberRoom = 32;
    std::array<char, kNumberRoom> number{};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): snprintf is what works without operator new
    std::snprintf(number.data(), number.size(), "%#llx", static_cast<unsigned long long>(address));
    learner_words::WordsInto(addressWords.data(), addressWords.size(), address < kFirstPage ? "at-null" : "at-address",
                             {number.data()});
    return addressWords.data();
}

// Says how the test ended, and records it for the verdict: `how` is a key
// of the words' table, whose slot takes `code`; `where` follows it.
void SayEnded(const char* how, const char* where = "", const char* code = "")
{
    std::array<char, kAddressRoom> howWords{};
    learner_words::WordsInto(howWords.data(), howWords.size(), how, {code});
    std::array<char, kAddressRoom> testName{};
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): see AtAddress
        std::snprintf(testName.data(), testName.size(), "%s.%s", test->test_suite_name(), test->name());
    }
    std::array<char, kWordsRoom> words{};
    learner_words::WordsInto(words.data(), words.size() - 1, test == nullptr ? "crash-outside" : "crash-in-test",
                             {testName.data(), howWords.data(), where});
    const std::size_t length = std::strlen(words.data());
    words.at(length) = '\n';
    words.at(length + 1) = '\0';
    std::fputs(words.data(), stderr);
    std::fflush(stderr);
    std::array<char, kAddressRoom> key{};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): see AtAddress
    std::snprintf(key.data(), key.size(), "crash %s", how);
    learner_words::Record(learner_words::Rank::Crash, key.data(), words.data(), "");
}

#if defined(_WIN32)

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        SayEnded("access-violation", AtAddress(record.ExceptionInformation[1]));
    } else {
        constexpr std::size_t kCodeRoom = 16;
        std::array<char, kCodeRoom> code{};
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): see AtAddress
        std::snprintf(code.data(), code.size(), "%#lx", static_cast<unsigned long>(record.ExceptionCode));
        SayEnded("exception", "", code.data());
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int signal)
{
    SayEnded("signal-abort");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

[[maybe_unused]] const bool installed = [] {
    SetUnhandledExceptionFilter(OnUnhandled);
    std::signal(SIGABRT, OnAbort);
    return true;
}();

#else

const char* Named(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "signal-segv";
    case SIGBUS:
        return "signal-bus";
    case SIGFPE:
        return "signal-fpe";
    case SIGILL:
        return "signal-ill";
    case SIGABRT:
        return "signal-abort";
    default:
        return "signal-other";
    }
}

void OnSignal(int signal, siginfo_t* info, void* /*context*/)
{
    const bool fault = signal == SIGSEGV || signal == SIGBUS;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): an address as a number
    SayEnded(Named(signal), fault ? AtAddress(reinterpret_cast<std::uintptr_t>(info->si_addr)) : "");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

[[maybe_unused]] const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
#if !defined(RESUME_CLONE_ADDRESS_SANITIZER)
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        sigaction(signal, &action, nullptr);
    }
#endif
    sigaction(SIGABRT, &action, nullptr);
    return true;
}();

#endif

// Each test's name, in the environment that the programs it starts
// inherit: what they record for the verdict is counted against it.
// Its first failure is recorded too: the verdict shows it for a failed test
// that met no mistake that it names.

// What a failed assertion says in one line. Its own words follow
// "Actual: false (" (the line that says what went wrong, not the expression
// that was checked); an equality names what it got and what it expected; a
// failure written by hand says its message after GoogleTest's "Failed".
std::string FirstWords(const std::string& summary)
{
    const auto startsWith = [](const std::string& text, const std::string& start) {
        return text.compare(0, start.size(), start) == 0;
    };
    std::vector<std::string> lines;
    for (std::size_t from = 0; from <= summary.size();) {
        const std::size_t end = std::min(summary.find('\n', from), summary.size());
        lines.push_back(summary.substr(from, end - from));
        from = end + 1;
    }
    const std::string actual = "Actual: false (";
    const std::size_t said = summary.find(actual);
    if (said != std::string::npos) {
        const std::size_t from = said + actual.size();
        std::string words = summary.substr(from, summary.find('\n', from) - from);
        // The closing parenthesis is GoogleTest's, when the words end on its line.
        if (std::count(words.begin(), words.end(), ')') > std::count(words.begin(), words.end(), '(')) {
            words.erase(words.rfind(')'), 1);
        }
        return words;
    }
    // "Expected equality of these values:", then each side's expression and,
    // when it is not a literal, "    Which is: VALUE"; then the test's own
    // message, if it gives one.
    if (lines.front() == "Expected equality of these values:") {
        std::vector<std::string> sides;
        std::size_t at = 1;
        for (; at < lines.size() && startsWith(lines[at], "  "); ++at) {
            const std::string which = "    Which is: ";
            if (startsWith(lines[at], which) && !sides.empty()) {
                sides.back() = "`" + sides.back() + "` = " + lines[at].substr(which.size());
            } else {
                sides.push_back(lines[at].substr(2));
            }
        }
        std::string words =
            sides.size() == 2 ? learner_words::Words("failure-unequal", {sides[0], sides[1]}) : lines.front();
        if (at < lines.size() && !lines[at].empty()) {
            words += learner_words::Words("failure-message", {lines[at]});
        }
        return words;
    }
    const bool byHand = lines.front() == "Failed" && lines.size() > 1 && !lines[1].empty();
    return byHand ? lines[1] : lines.front();
}

class NamesEachTest : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed() || failureRecorded) {
            return;
        }
        failureRecorded = true;
        const std::string summary = result.summary();
        const std::string where = result.file_name() == nullptr
                                      ? std::string()
                                      : std::string(result.file_name()) + ":" + std::to_string(result.line_number());
        const std::string words = (where.empty() ? "" : where + ": ") + FirstWords(summary) + "\n";
        const std::string key = "failure " + learner_words::CurrentTest();
        learner_words::Record(learner_words::Rank::Failure, key.c_str(), words.c_str(), "");
    }

    bool failureRecorded = false;

    void OnTestStart(const testing::TestInfo& test) override
    {
        failureRecorded = false;
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
#if defined(_WIN32)
        _putenv_s("RESUME_CLONE_TEST", name.c_str());
#else
        setenv("RESUME_CLONE_TEST", name.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): between tests, one thread
#endif
    }
};

[[maybe_unused]] const bool named = [] {
    // GoogleTest owns the listeners it is given.
    testing::UnitTest::GetInstance()->listeners().Append(new NamesEachTest);  // NOLINT(cppcoreguidelines-owning-memory)
    // A death test's child meets its mistake on purpose; only its parent's
    // failure is the learner's.
    learner_words::SkipRecordingWhen([] { return testing::internal::InDeathTestChild(); });
    return true;
}();

}  // namespace
