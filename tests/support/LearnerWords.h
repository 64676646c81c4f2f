#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// What the tests say to a learner, in the learner's language, from one
// table (LearnerWords.tsv: a key, its English words, its Chinese words), and
// the findings that the verdict after a test run gathers: each mistake that
// a test program or a program it ran met, written to a file of its own
// under the build folder, with the file of the tool's whole report.
namespace learner_words {

enum class Language { English, Chinese };

// The learner's language, chosen once: what RESUME_CLONE_LANGUAGE says
// ("en" or "zh"), which every program that links this hands on to the
// programs it starts; otherwise Chinese when the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty starts with "zh" (on
// Windows, when the user's interface language is Chinese).
Language Chosen();

// The words of `key` in the learner's language, with {1}, {2}, ... filled
// in from `values`; the key itself when the table lacks it.
std::string Words(std::string_view key, std::initializer_list<std::string_view> values = {});

// The same, written into `room` without allocating (for the middle of a
// crash or of an allocator's report); cut short where the room ends.
void WordsInto(char* room, std::size_t size, std::string_view key,
               std::initializer_list<std::string_view> values = {}) noexcept;

// The words of `key` up to their first slot ("deleted twice: "), as a
// test looks for them in what a program said.
std::string Opening(std::string_view key);

// How the verdict orders findings: first the mistakes that a test's own
// check named in an operation, then those a sanitizer or the allocator
// found at a statement, then a line of the demonstration's output that is
// wrong (which a mistake of memory may have caused, and which names only
// the code that may have made it), then crashes that no tool explained,
// then a test's own first failure.
enum class Rank { Operation = 1, Memory = 2, Output = 3, Crash = 4, Failure = 5 };

// Records a finding for the verdict: `key` tells it apart from other
// findings (a kind and a place), `text` is its words, and `report` the
// file of the tool's whole report, or empty. It writes with C's stdio
// only, so that it works while the counting allocator is stopping a run.
// `order`, where not empty, tells findings of one rank apart the same way
// whichever compiler built the tests (leaks in the order the program made
// them); others come in the order of how many tests met them.
void Record(Rank rank, const char* key, const char* text, const char* report, const char* order = "") noexcept;

// Leaves out the findings of a run that `skip` says is not the learner's:
// the child that a death test starts expects the mistake it meets.
void SkipRecordingWhen(bool (*skip)());

// While it lives, the program may write its findings and reports whatever
// limit on the size of its files a test gave it (a disk that fills up, on
// POSIX): it raises the limit that the process may raise, and puts it back.
class RoomToWrite {
public:
    RoomToWrite() noexcept;
    ~RoomToWrite();
    RoomToWrite(const RoomToWrite&) = delete;
    RoomToWrite& operator=(const RoomToWrite&) = delete;
    RoomToWrite(RoomToWrite&&) = delete;
    RoomToWrite& operator=(RoomToWrite&&) = delete;

private:
    unsigned long long limit = 0;
    bool raised = false;
};

// A new file under the build folder for a tool's whole report, named after
// the test that ran and this process; empty where no build folder is known.
std::string NewReportFile(std::string_view tool);

// The test that is running, as the test programs hand it on to the programs
// they start: "DemonstrationTest.PrintsTheSixLinesAndExitsAtTheEndOfInput".
std::string CurrentTest();

}  // namespace learner_words
