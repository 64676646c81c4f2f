// The verdict after a test run: CTest runs this before the tests, to clear
// what an earlier run found, and after its own summary, to say each
// distinct mistake that the failed tests met once, with its place and the
// number of tests that met it, the first found first, in the learner's
// language. A compiler says one error for one cause; CTest has no step
// that gathers what its tests said, so this does.
//
//   verdict prepare FOLDER      clears the findings and reports in FOLDER
//   verdict FOLDER FAILED-LOG   the verdict of the run, from the findings in
//                               FOLDER/findings and CTest's list of the
//                               tests that failed (Testing/Temporary/
//                               LastTestsFailed.log), if it is newer than
//                               the run's start

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "ConsoleText.h"
#include "LearnerWords.h"

namespace {

namespace fs = std::filesystem;
using learner_words::Words;

// The most findings that the verdict names, so that it fits the last
// screen; the rest are counted.
constexpr std::size_t kMostNamed = 5;

// The most failed tests without a named mistake whose first failure is shown.
constexpr std::size_t kMostOthersShown = 3;

// The rank of a test's own first failure (learner_words::Rank::Failure).
constexpr int kFailureRank = static_cast<int>(learner_words::Rank::Failure);

struct Finding {
    int rank = 0;
    std::string key;
    std::string test;
    std::string report;
    std::string order;
    std::string text;
    std::string file;  // the record's name, in the order it was written
};

Finding Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Finding finding;
    finding.file = path.filename().string();
    std::string line;
    while (std::getline(in, line) && line != "text") {
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (name == "rank") {
            finding.rank = std::atoi(value.c_str());
        } else if (name == "key") {
            finding.key = value;
        } else if (name == "test") {
            finding.test = value;
        } else if (name == "report") {
            finding.report = value;
        } else if (name == "order") {
            finding.order = value;
        }
    }
    while (std::getline(in, line)) {
        finding.text += line + "\n";
    }
    return finding;
}

// The names of the tests that CTest says failed in this run: "3:Suite.Name"
// a line, in a list that CTest leaves as it was when no test fails.
std::set<std::string> FailedTests(const fs::path& log, const fs::path& start)
{
    std::set<std::string> failed;
    std::error_code error;
    const auto written = fs::last_write_time(log, error);
    if (error || written < fs::last_write_time(start, error) || error) {
        return failed;
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            failed.insert(line.substr(colon + 1));
        }
    }
    return failed;
}

// The findings that tell one mistake, each test once.
struct Group {
    Finding first;
    std::set<std::string> tests;
    std::string order;  // the first record's name: the first found comes first
};

bool Is(const Group& group, learner_words::Rank rank)
{
    return group.first.rank == static_cast<int>(rank);
}

bool StartsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

// Tells the groups that `follows` picks out with `into`, as one mistake:
// their tests join its own, and they are not told apart, in the order kept.
template <typename Follows> void TellWith(Group& into, std::vector<Group*>& ordered, Follows follows)
{
    const auto told = std::stable_partition(ordered.begin(), ordered.end(),
                                            [&](const Group* group) { return group == &into || !follows(*group); });
    for (auto group = told; group != ordered.end(); ++group) {
        into.tests.insert((*group)->tests.begin(), (*group)->tests.end());
    }
    ordered.erase(told, ordered.end());
}

std::string Indented(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string indented;
    while (std::getline(lines, line)) {
        indented += "   " + line + "\n";
    }
    return indented;
}

// The learner's files (model/ and app/ of the source tree) changed after
// the tested program was last built, newest first: the tests ran what was
// there before.
std::vector<std::string> ChangedSinceTheBuild(const fs::path& folder, const fs::path& source)
{
    std::vector<std::string> changed;
    std::error_code error;
    const auto built = fs::last_write_time(folder / "findings-built.stamp", error);
    if (error || source.empty()) {
        return changed;
    }
    for (const char* part : {"app", "model"}) {
        for (fs::directory_iterator file(source / part, error), end; !error && file != end; file.increment(error)) {
            const auto written = fs::last_write_time(file->path(), error);
            if (!error && written > built) {
                changed.push_back(std::string(part) + "/" + file->path().filename().string());
            }
        }
    }
    std::sort(changed.begin(), changed.end());
    return changed;
}

// The first place in the learner's files that a finding's key names:
// "model/Resume.cpp:31" of "place-taken `work = ...;` at model/Resume.cpp:31
// in Resume::SetWorkExperience"; empty where it names none.
std::string PlaceIn(const std::string& key)
{
    const std::size_t start = std::min(key.find("model/"), key.find("app/"));
    if (start == std::string::npos) {
        return "";
    }
    std::size_t end = start;
    while (end < key.size() && (std::isalnum(static_cast<unsigned char>(key[end])) != 0 ||
                                std::string_view("._/:").find(key[end]) != std::string_view::npos)) {
        ++end;
    }
    return key.substr(start, key[end - 1] == ':' ? end - start - 1 : end - start);
}

int Prepare(const fs::path& folder)
{
    std::error_code error;
    for (const char* part : {"findings", "reports"}) {
        fs::remove_all(folder / part, error);
        fs::create_directories(folder / part, error);
    }
    std::ofstream(folder / "findings" / ".start") << "the run started\n";
    return 0;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one pass over the findings, then the printing
int Verdict(const fs::path& folder, const fs::path& failedLog, const fs::path& source)
{
    const fs::path findings = folder / "findings";
    const std::set<std::string> failed = FailedTests(failedLog, findings / ".start");
    std::error_code error;
    std::vector<Finding> all;
    for (const auto& entry : fs::directory_iterator(findings, error)) {
        if (entry.path().extension() == ".txt") {
            all.push_back(Read(entry.path()));
        }
    }
    std::sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) { return a.file < b.file; });
    std::map<std::string, Group> groups;
    std::set<std::string> explained;
    std::map<std::string, std::string> firstFailure;
    for (const Finding& finding : all) {
        // A test that passed met what it looked for: a death test, say.
        if (failed.count(finding.test) == 0) {
            continue;
        }
        // A test's own first failure is shown only where it met no mistake.
        if (finding.rank == kFailureRank) {
            firstFailure.emplace(finding.test, finding.text);
            continue;
        }
        Group& group = groups[finding.key];
        // The words of a run of the demonstration tell the learner's own
        // program; those of a test of the model, the test's code.
        // Of those, the same one whatever order the tests ran in.
        const bool tellsProgram = finding.text.find("app/") != std::string::npos;
        const bool firstTellsProgram = group.first.text.find("app/") != std::string::npos;
        const bool better =
            group.tests.empty() || (tellsProgram && !firstTellsProgram) ||
            (tellsProgram == firstTellsProgram && std::tie(finding.order, finding.text, finding.test) <
                                                      std::tie(group.first.order, group.first.text, group.first.test));
        if (better) {
            group.first = finding;
        }
        group.order = group.order.empty() ? finding.file : std::min(group.order, finding.file);
        group.tests.insert(finding.test);
        explained.insert(finding.test);
    }
    const std::vector<std::string> changed = ChangedSinceTheBuild(folder, source);
    std::string stale;
    if (!changed.empty()) {
        std::string files;
        for (const std::string& file : changed) {
            files = files.empty() ? file : Words("and-files", {files, file});
        }
        stale = Words("verdict-stale", {files}) + "\n";
    }
    // The findings of the last build would quote the files as they are now
    // at the lines of the files as they were: only the change is told.
    if (!stale.empty()) {
        std::cout << ForConsole("\n" + stale) << std::flush;
        return 0;
    }
    if (failed.empty()) {
        std::cout << ForConsole(Words("verdict-none")) << "\n";
        return 0;
    }
    std::vector<Group*> ordered;
    ordered.reserve(groups.size());
    for (auto& [key, group] : groups) {
        ordered.push_back(&group);
    }
    std::sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) {
        if (a->first.rank != b->first.rank) {
            return a->first.rank < b->first.rank;
        }
        // A leak follows the mistakes of its rank, which may have caused it,
        // and leaks come in the order the program made them.
        if (a->first.order.empty() != b->first.order.empty()) {
            return a->first.order.empty();
        }
        if (a->first.order != b->first.order) {
            return a->first.order < b->first.order;
        }
        // The same order in every run, whichever test CTest started first.
        return a->tests.size() != b->tests.size() ? a->tests.size() > b->tests.size() : a->first.key < b->first.key;
    });
    // A leak at the statement that an operation's mistake names (the object
    // that took another's place, or the one whose place it took) is that
    // mistake: told once, at the operation, which counts its tests.
    for (Group* operation : std::vector<Group*>(ordered)) {
        const std::string place = PlaceIn(operation->first.key);
        if (Is(*operation, learner_words::Rank::Operation) && !place.empty()) {
            TellWith(*operation, ordered, [&place](const Group& group) {
                const std::string& key = group.first.key;
                return Is(group, learner_words::Rank::Memory) &&
                       (StartsWith(key, "leak ") || StartsWith(key, "member-overwritten ")) && PlaceIn(key) == place;
            });
        }
    }
    // A shallow copy that a test of the model saw makes two owners of one
    // part, and both delete it: the second delete, and each use of what the
    // first freed, follow from it, and are told with it.
    const auto shallow = std::find_if(ordered.begin(), ordered.end(), [](const Group* group) {
        return Is(*group, learner_words::Rank::Operation) && StartsWith(group->first.key, "shared ");
    });
    if (shallow != ordered.end()) {
        TellWith(**shallow, ordered, [](const Group& group) {
            return Is(group, learner_words::Rank::Memory) &&
                   (StartsWith(group.first.key, "deleted-twice ") || StartsWith(group.first.key, "used-after-delete "));
        });
    }
    // An entry's setter that writes another field explains what the entry's
    // getters and the résumé's SetWorkExperience then give: told once, at
    // that setter.
    const auto setter = std::find_if(ordered.begin(), ordered.end(),
                                     [](const Group* group) { return StartsWith(group->first.key, "entry-setter "); });
    if (setter != ordered.end()) {
        TellWith(**setter, ordered, [](const Group& group) {
            return StartsWith(group.first.key, "entry-field ") ||
                   StartsWith(group.first.key, "setter-left Resume::SetWorkExperience");
        });
    }
    // A wrong line of the output follows from a mistake of an operation that
    // a test of the model named (a Clone that copies too little, a setter
    // that writes another field): it is told once, at the operation, which
    // counts the tests that saw the output among its own.
    if (!ordered.empty() && Is(*ordered.front(), learner_words::Rank::Operation)) {
        TellWith(*ordered.front(), ordered, [](const Group& group) { return Is(group, learner_words::Rank::Output); });
    }
    // Failed tests that named no mistake get no list of mistakes, only
    // their own words below.
    std::string said = "\n";
    if (!ordered.empty()) {
        said += Words("verdict-title", {std::to_string(ordered.size())}) + "\n";
    }
    for (std::size_t i = 0; i < ordered.size() && i < kMostNamed; ++i) {
        const Group& group = *ordered[i];
        said += std::to_string(i + 1) + ". " + Indented(group.first.text).substr(3);
        said += "   " +
                Words(group.tests.size() == 1 ? "verdict-met-one" : "verdict-met",
                      {std::to_string(group.tests.size()), group.first.test}) +
                "\n";
        if (!group.first.report.empty()) {
            said += "   " + Words("the-whole-report", {group.first.report}).substr(2) + "\n";
        }
    }
    if (ordered.size() > kMostNamed) {
        said += Words("verdict-more", {std::to_string(ordered.size() - kMostNamed)}) + "\n";
    }
    std::vector<std::string> others;
    std::set_difference(failed.begin(), failed.end(), explained.begin(), explained.end(), std::back_inserter(others));
    if (!others.empty()) {
        said += Words(ordered.empty() ? "verdict-unexplained" : "verdict-others",
                      {std::to_string(others.size()), others.front()}) +
                "\n";
        for (std::size_t i = 0; i < others.size() && i < kMostOthersShown; ++i) {
            const auto failure = firstFailure.find(others[i]);
            said += "   " + others[i] + (failure == firstFailure.end() ? "\n" : ": " + failure->second);
        }
    }
    std::cout << ForConsole(said) << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): main's arguments
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "prepare") {
        return Prepare(arguments[1]);
    }
    if (arguments.size() == 2 || arguments.size() == 3) {
        return Verdict(arguments[0], arguments[1], arguments.size() == 3 ? arguments[2] : "");
    }
    std::cerr << "usage: verdict prepare FOLDER | verdict FOLDER FAILED-LOG [SOURCE]\n";
    return 2;
}
