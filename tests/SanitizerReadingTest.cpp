// The reading of a sanitizer's report as the learner's mistake, fed report
// text in the form that AddressSanitizer and LeakSanitizer print it: GCC's
// and Clang's on Linux, and MSVC's on Windows, whose paths have a drive
// letter and backslashes in either case. The learner's files are a small
// fixture of lines, so that a statement is read as the real files hold it.

#include "SanitizerReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "RowName.h"

namespace {

using sanitizer_reading::Mistake;

// The lines of the learner's files that the reports below pass through.
const std::map<std::pair<std::string, std::string>, std::string> kLines{
    {{"app/main.cpp", "29"}, "a = new Resume(\"Ruvo\");"},
    {{"app/main.cpp", "33"}, "a = static_cast<Resume*>(a->Clone());"},
    {{"app/main.cpp", "34"}, "b = static_cast<Resume*>(a->Clone());"},
    {{"app/main.cpp", "35"}, "b->SetPersonalInfo(kFemale, \"19\");"},
    {{"app/main.cpp", "39"}, R"(c->SetWorkExperience("2000-10-10", "WD");)"},
    {{"app/main.cpp", "42"}, "a->Display();"},
    {{"app/main.cpp", "44"}, "c = b;"},
    {{"app/main.cpp", "49"}, "delete a;"},
    {{"app/main.cpp", "50"}, "delete b;"},
    {{"app/main.cpp", "51"}, "delete b;"},
    {{"app/main.cpp", "52"}, "delete[] b;"},
    {{"app/main.cpp", "53"}, "delete c;"},
    {{"model/Resume.cpp", "14"},
     "Resume::Resume(std::string newName) : name(std::move(newName)), work(new WorkExperience()) {}"},
    {{"model/Resume.cpp", "20"}, "delete work;"},
    {{"model/Resume.cpp", "37"}, "std::cout << name << std::endl;"},
    {{"model/Resume.cpp", "16"}, "Resume::Resume(const WorkExperience* workToCopy) : work(workToCopy->Clone()) {}"},
    {{"model/Resume.cpp", "46"}, "std::unique_ptr<Resume> copy(new Resume(work));"},
    {{"model/Resume.cpp", "51"}, "}"},
    {{"model/WorkExperience.cpp", "28"}, "return new WorkExperience(*this);"},
};

std::string LineOf(const std::string& file, const std::string& line)
{
    const auto found = kLines.find({file, line});
    return found == kLines.end() ? "" : found->second;
}

// A report's stacks, from frames given as "FUNCTION FILE:LINE".
std::string StackOf(const std::string& root, const std::vector<std::string>& frames)
{
    std::string stack;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t space = frames[i].rfind(' ');
        const std::string location = frames[i].substr(space + 1);
        const bool learners = location.rfind("model", 0) == 0 || location.rfind("app", 0) == 0;
        stack += "    #" + std::to_string(i) + " 0x55d0c0de in " + frames[i].substr(0, space) + " " +
                 (learners ? root : "") + location + "\n";
    }
    return stack;
}

struct Report {
    const char* what;
    const char* root;       // the project's root as the report's paths start
    const char* separator;  // of the paths in the report
    std::string text;       // with "ROOT/" where a path of the project's starts, and '/' between folders
    const char* kind;       // the table's key for the mistake the words name
    const char* key;        // what tells the finding apart

    friend void PrintTo(const Report& report, std::ostream* out) { *out << report.what; }
};

// The report as a platform prints it: its root, its separators.
std::string Printed(const Report& report)
{
    const std::string root = "ROOT/";
    std::string text = report.text;
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
        text.replace(at, root.size(), std::string(report.root) + report.separator);
    }
    if (std::string(report.separator) == "\\") {
        std::replace(text.begin(), text.end(), '/', '\\');
    }
    return text;
}

const std::string kFreedByMain =
    "freed by thread T0 here:\n" +
    StackOf("ROOT/", {"operator delete(void*) asan_new_delete.cpp:152", "main app/main.cpp:50"});
const std::string kMadeByClone =
    "previously allocated by thread T0 here:\n" +
    StackOf("ROOT/", {"operator new(unsigned long) asan_new_delete.cpp:95", "Resume::Clone() const model/Resume.cpp:46",
                      "main app/main.cpp:34"});

const std::vector<Report> kReports{
    // delete b; written twice: the destructor reads the object deleted.
    {"UseInItsOwnDestructorIsADoubleDelete", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6080 at pc 0x55 bp 0x7f sp 0x7f\n"
     "READ of size 8 at 0x6080 thread T0\n" +
         StackOf("ROOT/", {"Resume::~Resume() model/Resume.cpp:20", "main app/main.cpp:51"}) + kFreedByMain +
         kMadeByClone + "SUMMARY: AddressSanitizer: heap-use-after-free model/Resume.cpp:20 in Resume::~Resume()\n",
     "deleted-twice", "deleted-twice app/main.cpp:50"},
    // The same, in MSVC's form, under a home folder with a Chinese name.
    {"MsvcPathsWithADriveAndBackslashes", "C:/Users/\xE5\xBC\xA0\xE4\xB8\x89/Resume-Clone", "\\",
     "==22168==ERROR: AddressSanitizer: heap-use-after-free on address 0x11e8e4c60040 at pc 0x7ff6b8f9118b\n"
     "READ of size 8 at 0x11e8e4c60040 thread T0\n" +
         StackOf("ROOT/", {"Resume::~Resume model/Resume.cpp:20", "main app/main.cpp:51"}) + kFreedByMain +
         kMadeByClone + "SUMMARY: AddressSanitizer: heap-use-after-free ROOT/model/Resume.cpp:20 in Resume::~Resume\n",
     "deleted-twice", "deleted-twice app/main.cpp:50"},
    // A class whose destructor reads nothing: a double-free.
    {"DoubleFree", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: attempting double-free on 0x6020 in thread T0:\n" +
         StackOf("ROOT/", {"operator delete(void*, unsigned long) asan_new_delete.cpp:164", "main app/main.cpp:51"}) +
         kFreedByMain + kMadeByClone +
         "SUMMARY: AddressSanitizer: double-free asan_new_delete.cpp:164 in operator delete\n",
     "deleted-twice", "deleted-twice app/main.cpp:50"},
    // delete a; moved up: the object is used where no destructor runs.
    {"UseOutsideADestructor", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6080\n"
     "READ of size 8 at 0x6080 thread T0\n" +
         StackOf("ROOT/", {"Resume::Display() const model/Resume.cpp:37", "main app/main.cpp:42"}) + kFreedByMain +
         kMadeByClone +
         "SUMMARY: AddressSanitizer: heap-use-after-free model/Resume.cpp:37 in Resume::Display() const\n",
     "used-after-delete", "used-after-delete app/main.cpp:50"},
    // A destructor that reads an object of another class, freed before.
    {"ReadInAnotherClasssDestructorIsAUse", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6080\n" +
         StackOf("ROOT/", {"Printer::~Printer() model/Resume.cpp:37", "main app/main.cpp:50"}) + kFreedByMain +
         kMadeByClone + "SUMMARY: AddressSanitizer: heap-use-after-free model/Resume.cpp:37\n",
     "used-after-delete", "used-after-delete app/main.cpp:50"},
    // GCC's delete[] of what plain new made reads the count before it.
    {"ReadBeforeAnObjectAtADeleteArray", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6078\n"
     "READ of size 8 at 0x6078 thread T0\n" +
         StackOf("ROOT/", {"main app/main.cpp:52"}) +
         "0x6078 is located 8 bytes to the left of 104-byte region [0x6080,0x60e8)\n" + kMadeByClone +
         "SUMMARY: AddressSanitizer: heap-buffer-overflow app/main.cpp:52 in main\n",
     "delete-array-of-one", "delete-array-of-one app/main.cpp:52"},
    // The same read before an object where no delete[] is: an overflow.
    {"ReadBeforeAnObject", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6078\n"
     "READ of size 8 at 0x6078 thread T0\n" +
         StackOf("ROOT/", {"main app/main.cpp:42"}) +
         "0x6078 is located 8 bytes to the left of 104-byte region [0x6080,0x60e8)\n" + kMadeByClone +
         "SUMMARY: AddressSanitizer: heap-buffer-overflow app/main.cpp:42 in main\n",
     "before-an-object", "before-an-object app/main.cpp:42"},
    // A null pointer, in the zero page.
    {"NullPointer", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000008\n"
     "==1==Hint: address points to the zero page.\n" +
         StackOf("ROOT/", {"Resume::Display() const model/Resume.cpp:37", "main app/main.cpp:42"}) +
         "SUMMARY: AddressSanitizer: SEGV model/Resume.cpp:37 in Resume::Display() const\n",
     "null-used", "null-used model/Resume.cpp:37"},
    // A pointer member never set holds AddressSanitizer's fill of new memory.
    {"PointerNeverSet", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: SEGV on unknown address (pc 0x55 bp 0x7f sp 0x7f T0)\n"
     "==1==Hint: this fault was caused by a dereference of a high value address (see register values below).\n"
     "    rax = 0xbebebebebebebebe  rbx = 0x0000000000000000\n" +
         StackOf("ROOT/", {"Resume::Display() const model/Resume.cpp:37", "main app/main.cpp:42"}) +
         "SUMMARY: AddressSanitizer: SEGV model/Resume.cpp:37 in Resume::Display() const\n",
     "never-set", "never-set model/Resume.cpp:37"},
    // A local pointer never set holds the build's fill of locals (GCC's 0xfe).
    {"LocalPointerNeverSet", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: SEGV on unknown address (pc 0x55 bp 0x7f sp 0x7f T0)\n"
     "==1==Hint: this fault was caused by a dereference of a high value address (see register values below).\n"
     "    rax = 0xfefefefefefefefe  rbx = 0x0000000000000000\n" +
         StackOf("ROOT/", {"main app/main.cpp:50"}) + "SUMMARY: AddressSanitizer: SEGV app/main.cpp:50 in main\n",
     "never-set-local", "never-set-local app/main.cpp:50"},
    // A pointer to a local of a function that has returned.
    {"LocalOfAFunctionThatReturned", "/home/li/resume-clone", "/",
     "==1==ERROR: AddressSanitizer: stack-use-after-return on address 0x7f20\n"
     "READ of size 8 at 0x7f20 thread T0\n" +
         StackOf("ROOT/", {"Resume::Display() const model/Resume.cpp:37", "main app/main.cpp:42"}) +
         "\nAddress 0x7f20 is located in stack of thread T0 at offset 32 in frame\n" +
         StackOf("ROOT/", {"MakeLocal() app/main.cpp:29"}) +
         "\n  This frame has 1 object(s):\n"
         "    [32, 136) 'local' (line 13) <== Memory access at offset 32 is inside this variable\n"
         "SUMMARY: AddressSanitizer: stack-use-after-return model/Resume.cpp:37 in Resume::Display() const\n",
     "stack-use-after-return", "stack-use-after-return app/main.cpp:13"},
};

class SanitizerReadingTest : public testing::TestWithParam<Report> {};

TEST_P(SanitizerReadingTest, NamesWhatTheLearnerDidAtTheirStatement)
{
    const Mistake mistake = sanitizer_reading::FromAddressReport(Printed(GetParam()), GetParam().root, LineOf);
    EXPECT_EQ(mistake.kind, GetParam().kind);
    EXPECT_EQ(mistake.key, GetParam().key);
    ASSERT_FALSE(mistake.values.empty());
    const std::string key = GetParam().key;
    const std::string place = key.substr(key.find(' ') + 1);
    std::string words;
    for (const std::string& value : mistake.values) {
        words += value + "\n";
    }
    EXPECT_NE(words.find(place), std::string::npos)
        << "the statement's place, " << place << ", is not in the words: " << words;
}

INSTANTIATE_TEST_SUITE_P(Reports, SanitizerReadingTest, testing::ValuesIn(kReports), RowName());

TEST(SanitizerReadingTest, ADoubleDeleteNamesBothDeletesAndWhereTheObjectWasMade)
{
    const Mistake mistake =
        sanitizer_reading::FromAddressReport(Printed(kReports.front()), kReports.front().root, LineOf);
    ASSERT_EQ(mistake.values.size(), 2U);
    EXPECT_NE(mistake.values[0].find("delete b;"), std::string::npos) << mistake.values[0];
    EXPECT_NE(mistake.values[1].find("app/main.cpp:50"), std::string::npos) << mistake.values[1];
    ASSERT_EQ(mistake.details.size(), 1U);
    EXPECT_NE(mistake.details[0].values.front().find("app/main.cpp:34"), std::string::npos)
        << "made by main's statement: " << mistake.details[0].values.front();
}

TEST(SanitizerReadingTest, ALocalIsNamedWithItsFunction)
{
    const Report& local = kReports.back();
    const Mistake mistake = sanitizer_reading::FromAddressReport(Printed(local), local.root, LineOf);
    ASSERT_EQ(mistake.values.size(), 2U);
    EXPECT_NE(mistake.values[1].find("`local`"), std::string::npos) << mistake.values[1];
    EXPECT_NE(mistake.values[1].find("MakeLocal"), std::string::npos) << mistake.values[1];
    EXPECT_NE(mistake.values[1].find("app/main.cpp:13"), std::string::npos) << mistake.values[1];
}

// Of the leaks, the one that nothing held is the mistake: the objects held
// only by it are lost with it, and told with it. Where only such objects
// are reported, they are told.
TEST(SanitizerReadingTest, ALeakThatNothingHeldIsToldForWhatItHeldToo)
{
    const std::string held =
        "Indirect leak of 72 byte(s) in 1 object(s) allocated from:\n" +
        StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                        "Resume::Resume(std::string) model/Resume.cpp:14", "main app/main.cpp:29"});
    const std::string report = "==1==ERROR: LeakSanitizer: detected memory leaks\n\n" + held +
                               "\nDirect leak of 104 byte(s) in 1 object(s) allocated from:\n" +
                               StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                                               "Resume::Clone() const model/Resume.cpp:46", "main app/main.cpp:34"}) +
                               "\nSUMMARY: AddressSanitizer: 176 byte(s) leaked in 2 allocation(s).\n";
    const std::vector<Mistake> leaks = sanitizer_reading::FromLeakReport(report, "/r", LineOf);
    ASSERT_EQ(leaks.size(), 1U);
    EXPECT_EQ(leaks[0].kind, "leak");
    EXPECT_EQ(leaks[0].key, "leak model/Resume.cpp:46");
    EXPECT_NE(leaks[0].values.front().find("app/main.cpp:34"), std::string::npos) << leaks[0].values.front();

    const std::vector<Mistake> alone = sanitizer_reading::FromLeakReport(
        "==1==ERROR: LeakSanitizer: detected memory leaks\n\n" + held + "\nSUMMARY: AddressSanitizer: 72 byte(s)\n",
        "/r", LineOf);
    ASSERT_EQ(alone.size(), 1U);
    EXPECT_EQ(alone[0].kind, "leak-held");
}

TEST(SanitizerReadingTest, AWindowsPathIsMadeRelativeWhateverItsCaseAndSlashes)
{
    EXPECT_EQ(sanitizer_reading::Relative("c:\\users\\li\\Resume-Clone\\model\\Resume.cpp", "C:/Users/Li/resume-clone"),
              "model/Resume.cpp");
    EXPECT_EQ(sanitizer_reading::Relative("D:\\elsewhere\\file.cpp", "C:/Users/Li/resume-clone"),
              "D:/elsewhere/file.cpp");
    EXPECT_EQ(sanitizer_reading::Relative("/home/li/resume-clone/app/main.cpp", "/home/li/resume-clone"),
              "app/main.cpp");
}

// Two deletes through two pointers of one function: the assignment before
// them that made the two one object is named.
TEST(SanitizerReadingTest, TwoPointersToOneObjectNameTheAssignmentThatMadeThemOne)
{
    const std::string report =
        "==1==ERROR: AddressSanitizer: attempting double-free on 0x6020 in thread T0:\n" +
        StackOf("ROOT/", {"operator delete(void*, unsigned long) asan_new_delete.cpp:164", "main app/main.cpp:53"}) +
        kFreedByMain + kMadeByClone + "SUMMARY: AddressSanitizer: double-free asan_new_delete.cpp:164\n";
    const Mistake mistake = sanitizer_reading::FromAddressReport(report, "ROOT", LineOf);
    EXPECT_EQ(mistake.kind, "deleted-twice");
    const auto same =
        std::find_if(mistake.details.begin(), mistake.details.end(),
                     [](const sanitizer_reading::Detail& detail) { return detail.kind == "same-object-after"; });
    ASSERT_NE(same, mistake.details.end()) << "no detail names the two pointers";
    ASSERT_EQ(same->values.size(), 3U);
    EXPECT_EQ(same->values[0] + " " + same->values[1], "c b");
    const std::string& assigned = same->values[2];
    EXPECT_TRUE(assigned.find("`c = b;`") != std::string::npos && assigned.find("app/main.cpp:44") != std::string::npos)
        << assigned;
}

// Where an object was made names every statement of the learner's on the
// way, outermost first, and an object freed at a closing brace is freed by
// the end of a block, not by a statement "}".
TEST(SanitizerReadingTest, TheWayToAStatementAndTheEndOfABlockAreTold)
{
    using sanitizer_reading::Frame;
    const std::vector<Frame> made{{"operator new(unsigned long)", "", ""},
                                  {"WorkExperience::Clone() const", "model/WorkExperience.cpp", "28"},
                                  {"Resume::Resume(WorkExperience const*)", "model/Resume.cpp", "16"},
                                  {"Resume::Clone() const", "model/Resume.cpp", "46"},
                                  {"main", "app/main.cpp", "34"}};
    const std::string by = sanitizer_reading::MadeBy(made, LineOf);
    std::vector<std::size_t> at;
    for (const char* place :
         {"app/main.cpp:34", "model/Resume.cpp:46", "model/Resume.cpp:16", "model/WorkExperience.cpp:28"}) {
        at.push_back(by.find(place));
        EXPECT_NE(at.back(), std::string::npos) << place << " is not in: " << by;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "not outermost first: " << by;

    const std::string report =
        "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6080\n" +
        StackOf("ROOT/",
                {"Resume::SetPersonalInfo(std::string, std::string) model/Resume.cpp:37", "main app/main.cpp:35"}) +
        "freed by thread T0 here:\n" +
        StackOf("ROOT/", {"operator delete(void*) asan_new_delete.cpp:152",
                          "std::default_delete<Resume>::operator()(Resume*) const unique_ptr.h:85",
                          "Resume::Clone() const model/Resume.cpp:51", "main app/main.cpp:34"}) +
        kMadeByClone + "SUMMARY: AddressSanitizer: heap-use-after-free model/Resume.cpp:37\n";
    const Mistake mistake = sanitizer_reading::FromAddressReport(report, "ROOT", LineOf);
    ASSERT_EQ(mistake.values.size(), 2U);
    EXPECT_NE(mistake.values[1].find("model/Resume.cpp:51"), std::string::npos) << mistake.values[1];
    EXPECT_EQ(mistake.values[1].find("`}`"), std::string::npos) << mistake.values[1];
}

// A pointer to nothing is told after the mistakes that name what went
// wrong (a write past an object that overwrote the pointer, say), which
// come in no order of their own.
TEST(SanitizerReadingTest, ABadPointerIsToldAfterTheMistakesThatMayHaveMadeIt)
{
    const std::string wild =
        "==1==ERROR: AddressSanitizer: BUS on unknown address 0x1234 (pc 0x55 bp 0x7f sp 0x7f T0)\n" +
        StackOf("ROOT/", {"Resume::~Resume() model/Resume.cpp:20", "main app/main.cpp:49"}) +
        "SUMMARY: AddressSanitizer: BUS model/Resume.cpp:20 in Resume::~Resume()\n";
    const Mistake bad = sanitizer_reading::FromAddressReport(wild, "ROOT", LineOf);
    EXPECT_EQ(bad.kind, "bad-pointer");
    const Mistake overflow = sanitizer_reading::FromAddressReport(Printed(kReports[6]), kReports[6].root, LineOf);
    EXPECT_TRUE(overflow.order.empty() && !bad.order.empty() && bad.order < "0")
        << "a bad pointer's order [" << bad.order << "] must follow the overflow's [" << overflow.order
        << "] and come before a leak's [0 ...]";
}

// A leak of the object that a pointer held until a later statement gave it
// another, with no delete between: that statement is named. One that
// leaked past a delete of its pointer is told with that delete, which did
// not run for it.
TEST(SanitizerReadingTest, ALeakLostToAnAssignmentNamesTheAssignment)
{
    const std::string report =
        "==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
        "Direct leak of 104 byte(s) in 1 object(s) allocated from:\n" +
        StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95", "main app/main.cpp:29"}) +
        "\nDirect leak of 104 byte(s) in 1 object(s) allocated from:\n" +
        StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                        "Resume::Clone() const model/Resume.cpp:46", "main app/main.cpp:34"}) +
        "\nSUMMARY: AddressSanitizer: 208 byte(s) leaked in 2 allocation(s).\n";
    const std::vector<Mistake> leaks = sanitizer_reading::FromLeakReport(report, "/r", LineOf);
    ASSERT_EQ(leaks.size(), 2U);
    ASSERT_EQ(leaks[0].details.size(), 1U) << "the object that a held has no word of the assignment";
    EXPECT_EQ(leaks[0].details[0].kind, "overwritten");
    EXPECT_NE(leaks[0].details[0].values.front().find("app/main.cpp:33"), std::string::npos)
        << leaks[0].details[0].values.front();
    // b's object was lost to no assignment: the delete of b after it did
    // not run for it.
    ASSERT_EQ(leaks[1].details.size(), 1U);
    EXPECT_EQ(leaks[1].details[0].kind, "delete-not-run");
    EXPECT_NE(leaks[1].details[0].values.front().find("`delete b;`"), std::string::npos)
        << leaks[1].details[0].values.front();
}

// A leak past a delete of its pointer is told with what kept that delete
// from running: the try block it stands in, an if around it, or a return
// before it. The deletes of a try are one mistake, whichever objects they
// left. Each row is a small app/main.cpp that makes `a` and `b`, one line
// after the other, and deletes them in that order.
struct NotRun {
    const char* what;
    std::map<int, std::string> main;
    const char* kind;
    const char* cause;                  // in the detail's last value; empty for none
    const char* named = "`delete a;`";  // in its first value
    std::size_t mistakes = 1;           // how many the two leaks are

    // How a failure message shows the row.
    friend void PrintTo(const NotRun& row, std::ostream* out) { *out << row.what; }
};

class SanitizerNotRunTest : public testing::TestWithParam<NotRun> {};

// The leaks of `a` and `b` that a LeakSanitizer report of the row's program
// tells.
std::vector<Mistake> LeaksOf(const NotRun& row)
{
    const auto source = [&row](const std::string& file, const std::string& line) {
        const auto found = row.main.find(std::stoi(line));
        return file == "app/main.cpp" && found != row.main.end() ? found->second : std::string();
    };
    const auto made = std::find_if(row.main.begin(), row.main.end(),
                                   [](const auto& line) { return line.second.rfind("a = new", 0) == 0; });
    std::string report = "==1==ERROR: LeakSanitizer: detected memory leaks\n";
    for (const int at : {made->first, made->first + 1}) {
        report += "\nDirect leak of 104 byte(s) in 1 object(s) allocated from:\n" +
                  StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                                  "main app/main.cpp:" + std::to_string(at)});
    }
    return sanitizer_reading::FromLeakReport(report, "/r", source);
}

TEST_P(SanitizerNotRunTest, ADeleteThatDidNotRunIsToldWithWhatKeptItFromRunning)
{
    const NotRun& row = GetParam();
    const std::vector<Mistake> leaks = LeaksOf(row);
    ASSERT_FALSE(leaks.empty());
    ASSERT_EQ(leaks[0].details.size(), 1U);
    const auto& detail = leaks[0].details[0];
    EXPECT_EQ(detail.kind, row.kind);
    EXPECT_NE(detail.values.front().find(row.named), std::string::npos) << detail.values.front();
    EXPECT_TRUE(*row.cause == '\0' || detail.values.back().find(row.cause) != std::string::npos)
        << detail.values.back();
    EXPECT_EQ(leaks.size(), row.mistakes) << "what kept both deletes from running is one mistake; each delete "
                                             "that did not run, for no reason seen, is one of its own";
}

const std::array kNotRun{
    NotRun{"InTheTry",
           {{2, "{"},
            {3, "try {"},
            {4, "a = new Resume(\"Ruvo\");"},
            {5, "b = new Resume(\"Ruvo\");"},
            {6, "delete a;"},
            {7, "delete b;"},
            {8, "} catch (const std::bad_alloc&) {"},
            {9, "}"}},
           "delete-in-try",
           "app/main.cpp:3"},
    NotRun{"InTheCatch",
           {{2, "{"},
            {3, "try {"},
            {4, "a = new Resume(\"Ruvo\");"},
            {5, "b = new Resume(\"Ruvo\");"},
            {6, "} catch (const std::bad_alloc&) {"},
            {7, "delete a;"},
            {8, "delete b;"},
            {9, "}"}},
           "delete-in-catch",
           "app/main.cpp:6"},
    NotRun{"InAnIf",
           {{2, "{"},
            {3, "a = new Resume(\"Ruvo\");"},
            {4, "b = new Resume(\"Ruvo\");"},
            {5, "if (printed) {"},
            {6, "delete a;"},
            {7, "delete b;"},
            {8, "}"}},
           "delete-in-if",
           "app/main.cpp:5"},
    NotRun{"AfterAReturn",
           {{2, "{"},
            {3, "a = new Resume(\"Ruvo\");"},
            {4, "b = new Resume(\"Ruvo\");"},
            {5, "return 1;"},
            {6, "delete a;"},
            {7, "delete b;"},
            {8, "}"}},
           "delete-after-return",
           "app/main.cpp:5"},
    NotRun{"ForNoReasonSeen",
           {{2, "{"},
            {3, "a = new Resume(\"Ruvo\");"},
            {4, "b = new Resume(\"Ruvo\");"},
            {5, "delete a;"},
            {6, "delete b;"},
            {7, "}"}},
           "delete-not-run",
           "",
           "`delete a;`",
           2},
    NotRun{"MadeInALoop",
           {{2, "{"},
            {3, "for (int i = 0; i < 3; ++i) {"},
            {4, "a = new Resume(\"Ruvo\");"},
            {5, "b = new Resume(\"Ruvo\");"},
            {6, "}"},
            {7, "delete a;"},
            {8, "delete b;"},
            {9, "}"}},
           "overwritten-in-loop",
           "app/main.cpp:3",
           "`a = new Resume(\"Ruvo\");`",
           1},
};

INSTANTIATE_TEST_SUITE_P(Blocks, SanitizerNotRunTest, testing::ValuesIn(kNotRun), RowName());

// A leaked object that a member was given where it was made, in a class
// whose destructor deletes no such member: that destructor is named, not
// the delete of the object that held it, which ran.
TEST(SanitizerReadingTest, AMemberThatTheDestructorLeavesIsNamedAtTheDestructor)
{
    const auto source = [](const std::string& file, const std::string& line) -> std::string {
        const std::map<std::string, std::string> lines{
            {"app/main.cpp:29", "a = new Resume(\"Ruvo\");"},
            {"app/main.cpp:49", "delete a;"},
            {"model/Resume.cpp:14",
             "Resume::Resume(std::string newName) : name(std::move(newName)), work(new WorkExperience()) {}"},
            {"model/Resume.cpp:18", "Resume::~Resume()"},
            {"model/Resume.cpp:19", "{"},
            {"model/Resume.cpp:20", "}"}};
        const auto found = lines.find(file + ":" + line);
        return found == lines.end() ? "" : found->second;
    };
    const std::string report =
        "==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
        "Direct leak of 72 byte(s) in 1 object(s) allocated from:\n" +
        StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                        "Resume::Resume(std::string) model/Resume.cpp:14", "main app/main.cpp:29"}) +
        "\nSUMMARY: AddressSanitizer: 72 byte(s) leaked in 1 allocation(s).\n";
    const std::vector<Mistake> leaks = sanitizer_reading::FromLeakReport(report, "/r", source);
    ASSERT_EQ(leaks.size(), 1U);
    ASSERT_EQ(leaks[0].details.size(), 1U);
    EXPECT_EQ(leaks[0].details[0].kind, "member-not-deleted");
    EXPECT_NE(leaks[0].details[0].values.front().find("model/Resume.cpp:18"), std::string::npos)
        << leaks[0].details[0].values.front();
}

// A leaked object that a member was given where it was made, in a model
// that gives that member another object elsewhere and deletes none: the
// leak is told at that assignment, and once, whichever statement made the
// object. A model that assigns the member nowhere has no such words.
const std::string kTwoEntriesLost =
    "==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
    "Direct leak of 72 byte(s) in 1 object(s) allocated from:\n" +
    StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                    "Resume::Resume(std::string) model/Resume.cpp:14", "main app/main.cpp:29"}) +
    "\nDirect leak of 72 byte(s) in 1 object(s) allocated from:\n" +
    StackOf("/r/", {"operator new(unsigned long) asan_new_delete.cpp:95",
                    "WorkExperience::Clone() const model/WorkExperience.cpp:28",
                    "Resume::Resume(WorkExperience const*) model/Resume.cpp:16",
                    "Resume::Clone() const model/Resume.cpp:46", "main app/main.cpp:34"}) +
    "\nSUMMARY: AddressSanitizer: 144 byte(s) leaked in 2 allocation(s).\n";

TEST(SanitizerReadingTest, AMemberGivenAnotherObjectIsNamedForTheLeaksItCauses)
{
    const auto overwriting = [](const std::string& file, const std::string& line) {
        return file == "model/Resume.cpp" && line == "33" ? std::string("work = new WorkExperience();")
                                                          : LineOf(file, line);
    };
    const std::vector<Mistake> lost = sanitizer_reading::FromLeakReport(kTwoEntriesLost, "/r", overwriting);
    ASSERT_EQ(lost.size(), 1U) << "two entries lost to one assignment are one mistake: " << lost[0].key << " / "
                               << lost.back().key;
    const auto member = std::find_if(lost[0].details.begin(), lost[0].details.end(),
                                     [](const auto& detail) { return detail.kind == "member-overwritten"; });
    ASSERT_NE(member, lost[0].details.end()) << "no detail names the assignment";
    EXPECT_NE(member->values.front().find("model/Resume.cpp:33"), std::string::npos) << member->values.front();
}

TEST(SanitizerReadingTest, AMemberAssignedNowhereIsNamedForNoLeak)
{
    const std::vector<Mistake> kept = sanitizer_reading::FromLeakReport(kTwoEntriesLost, "/r", LineOf);
    EXPECT_EQ(kept.size(), 2U);
    for (const Mistake& leak : kept) {
        EXPECT_TRUE(std::none_of(leak.details.begin(), leak.details.end(),
                                 [](const auto& detail) { return detail.kind == "member-overwritten"; }));
    }
}

// A null pointer that no statement before its use gave an object: the words
// ask whether another pointer got the object meant for it. One that was
// given an object is not asked about.
TEST(SanitizerReadingTest, ANullPointerThatNothingAssignedIsAskedAbout)
{
    using sanitizer_reading::Frame;
    const Mistake unset = sanitizer_reading::FromUndefinedBehaviour(
        "null-pointer-use", "member call on null pointer of type 'struct Resume'", "0x000000000000",
        {{"main", "app/main.cpp", "39"}}, LineOf);
    ASSERT_EQ(unset.details.size(), 1U);
    EXPECT_EQ(unset.details[0].kind, "never-assigned");
    EXPECT_EQ(unset.details[0].values.front(), "c");

    const Mistake assigned = sanitizer_reading::FromUndefinedBehaviour(
        "null-pointer-use", "member call on null pointer of type 'struct Resume'", "0x000000000000",
        {{"main", "app/main.cpp", "42"}}, LineOf);
    EXPECT_TRUE(assigned.details.empty()) << "a is given an object at app/main.cpp:29";
}

}  // namespace
