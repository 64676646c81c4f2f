// The learner's words, from the table in LearnerWords.tsv, which the build
// puts into this file as it stands (a translator mends the table alone),
// and the findings that the verdict gathers. A lookup reads the table's text
// in place and allocates nothing, so that a crash or the counting allocator
// can use it. No packaged tool keeps a program's messages as data with a
// column per language on every compiler that the tests run on (gettext
// needs its own tools and catalogues, and MinGW-w64 has none here).

#include "LearnerWords.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace learner_words {
namespace {

// The table as text: a row a line, "KEY<TAB>ENGLISH<TAB>CHINESE"; a line
// that starts with # is a comment.
constexpr std::string_view kTable =
#include "LearnerWordsTable.inc"
    ;

constexpr const char* kLanguageSetting = "RESUME_CLONE_LANGUAGE";
constexpr const char* kTestSetting = "RESUME_CLONE_TEST";

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// NOLINTBEGIN(concurrency-mt-unsafe): the environment is read before any
// test starts a thread, and written only there.
Language FromEnvironment()
{
    if (const char* chosen = std::getenv(kLanguageSetting); chosen != nullptr && *chosen != '\0') {
        return StartsWith(chosen, "zh") ? Language::Chinese : Language::English;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return StartsWith(value, "zh") ? Language::Chinese : Language::English;
        }
    }
#if defined(_WIN32)
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE) {
        return Language::Chinese;
    }
#endif
    return Language::English;
}

// Chosen on first use, and at the latest before main, and handed on through
// the environment to every program that this one starts, so that a child
// started in another locale still speaks the learner's language.
Language ChosenOnce()
{
    static const Language chosen = [] {
        const Language language = FromEnvironment();
        const char* const value = language == Language::Chinese ? "zh" : "en";
#if defined(_WIN32)
        _putenv_s(kLanguageSetting, value);
#else
        setenv(kLanguageSetting, value, 1);
#endif
        return language;
    }();
    return chosen;
}
[[maybe_unused]] const Language kChosenBeforeMain = ChosenOnce();
// NOLINTEND(concurrency-mt-unsafe)

// The cell of `key` in the chosen language's column, or the key itself.
std::string_view Cell(std::string_view key)
{
    std::string_view rest = kTable;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string_view::npos || line.substr(0, tab) != key) {
            continue;
        }
        const std::string_view english = line.substr(tab + 1);
        const std::size_t second = english.find('\t');
        if (ChosenOnce() == Language::Chinese && second != std::string_view::npos && second + 1 < english.size()) {
            return english.substr(second + 1);
        }
        return english.substr(0, second);
    }
    return key;
}

// Calls `put` with each piece of the words: the cell's text, and each {N}
// replaced by the Nth value.
template <typename Put> void Fill(std::string_view key, std::initializer_list<std::string_view> values, Put put)
{
    const std::string_view cell = Cell(key);
    std::size_t from = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const bool isSlot =
            cell[i] == '{' && i + 2 < cell.size() && cell[i + 2] == '}' && cell[i + 1] >= '1' && cell[i + 1] <= '9';
        if (!isSlot) {
            continue;
        }
        put(cell.substr(from, i - from));
        const auto n = static_cast<std::size_t>(cell[i + 1] - '1');
        if (n < values.size()) {
            put(*(values.begin() + n));
        }
        from = i + 3;
        i += 2;
    }
    put(cell.substr(from));
}

long ProcessId()
{
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// A name that a file may take: the test's name with every character other
// than a letter, a digit, '.' or '-' as '_'.
std::string FileNamePart(std::string_view name)
{
    std::string part(name);
    for (char& c : part) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        c = kept ? c : '_';
    }
    return part;
}

// How many files this process has recorded: each finding's file is named
// after the process and this count.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one count for the process
std::atomic<unsigned> recorded{0};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set once, before any test
bool (*skipRecording)() = nullptr;

// Room for the path of a finding's file, made without operator new.
constexpr std::size_t kPathRoom = 512;

// The most reports of one tool that one test keeps.
constexpr int kMostReports = 100;

}  // namespace

Language Chosen()
{
    return ChosenOnce();
}

std::string Words(std::string_view key, std::initializer_list<std::string_view> values)
{
    std::string words;
    Fill(key, values, [&words](std::string_view piece) { words += piece; });
    return words;
}

std::string Opening(std::string_view key)
{
    const std::string_view cell = Cell(key);
    return std::string(cell.substr(0, cell.find('{')));
}

void WordsInto(char* room, std::size_t size, std::string_view key,
               std::initializer_list<std::string_view> values) noexcept
{
    if (size == 0) {
        return;
    }
    std::size_t used = 0;
    Fill(key, values, [&](std::string_view piece) {
        const std::size_t taken = std::min(piece.size(), size - 1 - used);
        std::memcpy(room + used, piece.data(), taken);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        used += taken;
    });
    room[used] = '\0';  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
}

std::string CurrentTest()
{
    const char* test = std::getenv(kTestSetting);  // NOLINT(concurrency-mt-unsafe): see FromEnvironment
    return test != nullptr ? test : "";
}

RoomToWrite::RoomToWrite() noexcept
{
#if !defined(_WIN32)
    rlimit size{};
    if (getrlimit(RLIMIT_FSIZE, &size) == 0 && size.rlim_cur != size.rlim_max) {
        limit = static_cast<unsigned long long>(size.rlim_cur);
        size.rlim_cur = size.rlim_max;
        raised = setrlimit(RLIMIT_FSIZE, &size) == 0;
    }
#endif
}

RoomToWrite::~RoomToWrite()
{
#if !defined(_WIN32)
    rlimit size{};
    if (raised && getrlimit(RLIMIT_FSIZE, &size) == 0) {
        size.rlim_cur = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &size);
    }
#endif
}

void SkipRecordingWhen(bool (*skip)())
{
    skipRecording = skip;
}

void Record(Rank rank, const char* key, const char* text, const char* report, const char* order) noexcept
{
#if defined(RESUME_CLONE_FINDINGS)
    if (skipRecording != nullptr && skipRecording()) {
        return;
    }
    const RoomToWrite room;
    std::array<char, kPathRoom> path{};
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): C's stdio works where operator new may not
    std::snprintf(path.data(), path.size(), "%s/%ld-%04u.txt", RESUME_CLONE_FINDINGS, ProcessId(), recorded++);
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    std::FILE* const file = std::fopen(path.data(), "wb");
    if (file == nullptr) {
        return;
    }
    const char* test = std::getenv(kTestSetting);  // NOLINT(concurrency-mt-unsafe): see FromEnvironment
    std::fprintf(file, "rank %d\nkey %s\ntest %s\nreport %s\norder %s\ntext\n%s", static_cast<int>(rank), key,
                 test != nullptr ? test : "", report, order, text);
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    std::fclose(file);  // NOLINT(cppcoreguidelines-owning-memory)
#else
    static_cast<void>(rank);
    static_cast<void>(key);
    static_cast<void>(text);
    static_cast<void>(report);
    static_cast<void>(order);
#endif
}

std::string NewReportFile(std::string_view tool)
{
#if defined(RESUME_CLONE_REPORTS)
    // Named after the test and the tool, so that a quote of it stays true
    // from one run to the next; a second report in the same test gets a
    // number.
    const std::string test = CurrentTest();
    const std::string stem = std::string(RESUME_CLONE_REPORTS) + "/" + FileNamePart(test.empty() ? "program" : test) +
                             "." + FileNamePart(tool);
    for (int n = 1;; ++n) {
        std::string path = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): closed below
        std::FILE* const there = std::fopen(path.c_str(), "rb");
        if (there == nullptr) {
            return path;
        }
        std::fclose(there);  // NOLINT(cppcoreguidelines-owning-memory)
        if (n == kMostReports) {
            return "";
        }
    }
#else
    static_cast<void>(tool);
    return "";
#endif
}

}  // namespace learner_words
