#include "Resume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ByteCases.h"
#include "CloneOf.h"
#include "CoutCapture.h"
#include "DemonstrationStory.h"
#include "GbkText.h"
#include "LearnerWords.h"
#include "ReadableBytes.h"
#include "RowName.h"

namespace {

// Clone is the only way to copy a résumé. A copy or a move that the
// compiler writes copies the members one by one, and so copies the `work`
// pointer: the shallow copy, two résumés with one entry, deleted twice.
static_assert(!std::is_copy_constructible_v<Resume>,
              "a résumé must not be copyable: this program copies a résumé only through Clone (the copy that the "
              "compiler writes copies the work pointer, so that two résumés would share one entry and both delete "
              "it)");
static_assert(!std::is_copy_assignable_v<Resume>,
              "an assigned résumé would share its work entry and lose its own: use Clone");
static_assert(!std::is_move_constructible_v<Resume>,
              "a moved-from résumé would still point to the entry that its new owner deletes");
static_assert(!std::is_move_assignable_v<Resume>,
              "a move-assigned résumé would share the entry with the one it came from, and leak its own");
static_assert(std::is_final_v<Resume> && std::is_final_v<WorkExperience>,
              "Resume and WorkExperience are final by design: their public destructors are not virtual, so "
              "deleting a derived object through a Resume* would be undefined, and a derived class that forgot "
              "Clone would be cloned as its base; final rules out both");
static_assert(!std::is_constructible_v<Resume, const WorkExperience*>,
              "only Clone may make a résumé from another one's entry, which it clones and never takes over");
// Nothing is destroyed through the interface: its destructor is protected
// and not virtual, so outside its classes it cannot be destroyed at all.
static_assert(!std::is_destructible_v<ICloneable>,
              "ICloneable's destructor is protected by design: this program deletes each copy through its own "
              "class, never through ICloneable* (a public destructor would have to be virtual as well: "
              "examples/polymorphic-clone.cpp shows that design)");
static_assert(!std::has_virtual_destructor_v<ICloneable>,
              "ICloneable's destructor is protected and not virtual by design: nothing is deleted through the "
              "interface, so nothing needs to find the destructor through it");

// The label of every second line.
const std::string& kLabel = kWorkExperienceLabel;
// "男" and "女" in GBK
const std::string kMale = "\xC4\xD0";
const std::string kFemale = "\xC5\xAE";

std::string Printed(const Resume& resume)
{
    const CoutCapture capture;
    resume.Display();
    return capture.Text();
}

// Where a résumé printed the right values with the wrong text around
// them, where it should print `expected`: the words that name the statement
// of Display that writes that text, which the verdict hears of too.
std::optional<std::string> LayoutWords(const std::string& expected, const std::string& printed)
{
    const auto layout = demonstration_story::PrintoutLayoutMistake(expected, printed, RESUME_CLONE_APP_SOURCE);
    if (!layout) {
        return std::nullopt;
    }
    learner_words::Record(learner_words::Rank::Output, layout->key.c_str(), (layout->words + "\n").c_str(), "");
    return layout->words;
}

// Whether a résumé printed `expected`, with the words above where not.
testing::AssertionResult SamePrintout(const std::string& expected, const std::string& printed)
{
    testing::AssertionResult same = SameBytes(expected, printed);
    if (same) {
        return same;
    }
    const std::optional<std::string> layout = LayoutWords(expected, printed);
    return layout ? testing::AssertionFailure() << *layout << "\n" << same.message() : same;
}

// The fields of a printout's lines, in turn, an empty last one of a line
// kept: name, sex, age, then date and company.
std::vector<std::string> ValuesOf(const std::string& printout)
{
    std::vector<std::string> values;
    for (std::string line : demonstration_story::LinesOf(printout)) {
        if (line.rfind(kLabel, 0) == 0) {
            line.erase(0, kLabel.size());
        }
        for (std::size_t from = 0;;) {
            const std::size_t space = line.find(' ', from);
            values.push_back(line.substr(from, space == std::string::npos ? space : space - from));
            if (space == std::string::npos) {
                break;
            }
            from = space + 1;
        }
    }
    return values;
}

// Where a function of Resume is defined in model/Resume.cpp, found by the
// line that defines it ("Resume::Clone(").
std::string ResumeAt(const std::string& definition)
{
    return demonstration_story::DefinedAt(RESUME_CLONE_APP_SOURCE, "model/Resume.cpp", definition);
}

std::string Lines(const std::string& name, const std::string& sex, const std::string& age, const std::string& workDate,
                  const std::string& company)
{
    return name + " " + sex + " " + age + "\n" + kLabel + workDate + " " + company + "\n";
}

// A filled résumé, as the demonstration makes its first one.
class ResumeTest : public testing::Test {
protected:
    ResumeTest()
    {
        source->SetPersonalInfo(kMale, "29");
        source->SetWorkExperience("1999-10-10", "WC");
    }

    const std::string sourceLines = Lines("Ruvo", kMale, "29", "1999-10-10", "WC");
    std::unique_ptr<Resume> source = std::make_unique<Resume>("Ruvo");
};

TEST(ResumeDisplayTest, UnfilledResumePrintsNameTwoSpacesThenLabelAndOneSpace)
{
    const Resume resume("Ruvo");
    EXPECT_TRUE(SamePrintout("Ruvo  \n" + kLabel + " \n", Printed(resume)));
}

TEST_F(ResumeTest, PrintsPersonalDataThenWorkExperience)
{
    EXPECT_TRUE(SamePrintout("Ruvo \xC4\xD0 29\n" + kLabel + "1999-10-10 WC\n", Printed(*source)));
}

// Each setter puts each of its values in its own place, and leaves the
// other fields as they were: a setter that swaps its arguments, or takes a
// field from another, fails the row named after it.
struct Setter {
    const char* what;
    void (*set)(Resume& resume);
    const char* expected;  // the two lines after it, with "|" for the label

    // How a failure message shows the row.
    friend void PrintTo(const Setter& setter, std::ostream* out) { *out << setter.what; }
};

class ResumeSetterTest : public testing::TestWithParam<Setter> {};

// Where a setter left one of its own fields as it was, or added the new
// value to the old: the words name that setter, since Display cannot print
// a value that the setter should have replaced, and the verdict hears of
// it. `before` is what the résumé printed before the call, which should be
// `intended`, and after it `expected`. Nothing where no such field is there.
std::optional<std::string> FieldLeftAsItWas(const char* setter, const std::string& intended,
                                            const std::string& expected, const std::string& before,
                                            const std::string& after)
{
    const std::array<const char*, 5> fields{"field-name", "field-sex", "field-age", "field-date", "field-company"};
    const std::vector<std::string> want = ValuesOf(expected);
    const std::vector<std::string> meant = ValuesOf(intended);
    const std::vector<std::string> was = ValuesOf(before);
    const std::vector<std::string> got = ValuesOf(after);
    if (want.size() != fields.size() || meant.size() != fields.size() || was.size() != fields.size() ||
        got.size() != fields.size()) {
        return std::nullopt;
    }
    // Of the fields that the setter should change, one that it left, or
    // added to.
    const std::string named = std::string("Resume::") + setter;
    const std::string at = ResumeAt(named + "(");
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::string field = learner_words::Words(fields.at(f));
        if (want[f] != meant[f] && !was[f].empty() && got[f] == was[f] + want[f]) {
            return OperationMistake(
                "setter-left " + named,
                learner_words::Words("setter-appends", {named, field, Readable(was[f]), Readable(want[f]), at}));
        }
        if (want[f] != meant[f] && want[f] != was[f] && got[f] == was[f]) {
            return OperationMistake(
                "setter-left " + named,
                learner_words::Words("setter-left", {named, field, Readable(was[f]), Readable(want[f]), at}));
        }
    }
    return std::nullopt;
}

TEST_P(ResumeSetterTest, PutsEachValueInItsPlace)
{
    Resume resume("name");
    resume.SetPersonalInfo("sex", "age");
    resume.SetWorkExperience("date", "company");
    const std::string before = Printed(resume);
    GetParam().set(resume);
    std::string expected = GetParam().expected;
    expected.replace(expected.find('|'), 1, kLabel);
    const std::string after = Printed(resume);
    if (const auto left = FieldLeftAsItWas(GetParam().what, Lines("name", "sex", "age", "date", "company"), expected,
                                           before, after)) {
        ADD_FAILURE() << *left << "\n" << SameBytes(expected, after).message();
        return;
    }
    EXPECT_TRUE(SamePrintout(expected, after));
}

const std::array kSetters{
    Setter{"SetPersonalInfo", [](Resume& resume) { resume.SetPersonalInfo("newSex", "newAge"); },
           "name newSex newAge\n|date company\n"},
    Setter{"SetWorkExperience", [](Resume& resume) { resume.SetWorkExperience("newDate", "newCompany"); },
           "name sex age\n|newDate newCompany\n"},
};

INSTANTIATE_TEST_SUITE_P(EachSetter, ResumeSetterTest, testing::ValuesIn(kSetters), RowName());

// Whether a clone of a résumé prints `expected`. Where it prints otherwise
// than its source (`source`, what the source prints), the words name the
// part that was not copied, and the verdict hears of it: the personal data,
// or the entry, which Resume::Clone did not clone, or whose field
// WorkExperience::Clone did not copy.
testing::AssertionResult ClonePrints(const std::string& expected, const std::string& source, const std::string& copy,
                                     bool odd = false)
{
    testing::AssertionResult same = SamePrintout(expected, copy);
    const std::vector<std::string> want = demonstration_story::LinesOf(source);
    const std::vector<std::string> got = demonstration_story::LinesOf(copy);
    if (same || copy == source || want.size() != 2) {
        return same;
    }
    const bool personal = got.empty() || got[0] != want[0];
    WorkExperience entry;
    entry.SetWorkDate("1999-10-10");
    entry.SetCompany("WC");
    const std::string date = entry.GetWorkDate();
    const std::string company = entry.GetCompany();
    const auto copied = CloneOf(entry);
    // A second clone while the first is alive: one that is the same object
    // (a static) is told as such by CloneOf, and that is the mistake; so is
    // a clone that changes the entry it copies, which its own test tells.
    const auto again = CloneOf(entry);
    // A const Clone may still change its source through a const_cast.
    // cppcheck-suppress knownConditionTrueFalse
    const bool entryChanged = entry.GetWorkDate() != date || entry.GetCompany() != company;
    // cppcheck-suppress knownConditionTrueFalse
    if (!personal && (copied == nullptr || again.get() == copied.get() || entryChanged)) {
        return same;
    }
    // Where the entry's own clone misses a field, the mistake is its Clone's.
    if (!personal) {
        for (const auto& [getter, value, right] :
             {std::tuple<const char*, std::string, std::string>{"GetWorkDate", copied->GetWorkDate(), date},
              {"GetCompany", copied->GetCompany(), company}}) {
            if (value != right) {
                return testing::AssertionFailure()
                       << OperationMistake("entry-clone-field",
                                           learner_words::Words("entry-clone-field", {getter, value, right}), "1")
                       << "\n"
                       << same.message();
            }
        }
    }
    const std::size_t line = personal ? 0 : 1;
    std::vector<std::string> words{"Resume::Clone", Readable(line < got.size() ? got[line] : ""), Readable(want[line]),
                                   ResumeAt("Resume::Clone(")};
    // The one field of the personal data that differs, where one does.
    const char* kind = personal ? "resume-clone-personal" : "resume-clone-work";
    const std::vector<std::string> wanted = ValuesOf(want[0]);
    const std::vector<std::string> printedByClone = ValuesOf(got.empty() ? "" : got[0]);
    const std::array<const char*, 3> fields{"field-name", "field-sex", "field-age"};
    if (personal && wanted.size() == fields.size() && printedByClone.size() == fields.size() &&
        std::inner_product(wanted.begin(), wanted.end(), printedByClone.begin(), 0, std::plus<>(),
                           std::not_equal_to<>()) == 1) {
        const auto differs = std::mismatch(wanted.begin(), wanted.end(), printedByClone.begin()).first - wanted.begin();
        kind = "resume-clone-field";
        words.push_back(learner_words::Words(fields.at(static_cast<std::size_t>(differs))));
    }
    const std::string told =
        learner_words::Words(kind, {words[0], words[1], words[2], words[3], words.size() > 4 ? words[4] : ""});
    // The byte cases' values say less than a résumé's: their words come after.
    return testing::AssertionFailure() << OperationMistake(personal ? "resume-clone-personal" : "resume-clone-work",
                                                           told, odd ? "2" : "1")
                                       << "\n"
                                       << same.message();
}

TEST_F(ResumeTest, ClonePrintsTheSameLines)
{
    // Against what the source prints, so that only a fault of Clone fails
    // here, not one of the setters or of Display.
    const std::string printed = Printed(*source);
    const auto clone = CloneOf(*source);
    EXPECT_TRUE(ClonePrints(printed, printed, Printed(*clone)));
    EXPECT_TRUE(ClonePrints(printed, printed, Printed(*CloneOf(*clone))));
}

// Each change is made on one résumé of a source-and-clone pair; the other
// must still print what it printed before.
struct Change {
    const char* what;
    bool onClone;
    bool personal;

    // How a failure message shows the row.
    friend void PrintTo(const Change& change, std::ostream* out) { *out << change.what; }
};

class ResumeIndependenceTest : public ResumeTest, public testing::WithParamInterface<Change> {};

// Whether the résumé that was not changed prints `expected`. When what it
// prints moved with the change (`before` is what it printed before), the
// change reached it through what the two share, and the verdict hears that
// Clone shared it.
testing::AssertionResult Untouched(const std::string& expected, const std::string& before, const Resume& untouched,
                                   const Change& change)
{
    const std::string after = Printed(untouched);
    testing::AssertionResult same = SamePrintout(expected, after);
    if (same || after == before) {
        return same;
    }
    const char* const part = change.personal ? "field-personal" : "field-work";
    const std::string words =
        learner_words::Words("shared-by-clone", {learner_words::Words(change.onClone ? "the-clone" : "the-source"),
                                                 learner_words::Words(part),
                                                 learner_words::Words(change.onClone ? "the-source" : "the-clone")});
    return testing::AssertionFailure() << OperationMistake(std::string("shared ") + part, words) << "\n"
                                       << same.message();
}

TEST_P(ResumeIndependenceTest, ChangingOneLeavesTheOther)
{
    const auto clone = CloneOf(*source);
    Resume& changed = GetParam().onClone ? *clone : *source;
    const Resume& untouched = GetParam().onClone ? *source : *clone;
    const std::string before = Printed(untouched);
    // A const Display may still change the résumé (a const_cast).
    // cppcheck-suppress knownConditionTrueFalse
    if (Printed(untouched) != before) {
        GTEST_SKIP() << "Display changes the résumé it prints, which DisplayLeavesTheResumeAsItWas tells";
    }
    // A clone that is no copy to start with is told as such, not as a change.
    ASSERT_TRUE(ClonePrints(Printed(*source), Printed(*source), Printed(*clone)));

    if (GetParam().personal) {
        changed.SetPersonalInfo(kFemale, "19");
        EXPECT_TRUE(SamePrintout(Lines("Ruvo", kFemale, "19", "1999-10-10", "WC"), Printed(changed)));
    } else {
        changed.SetWorkExperience("2000-10-10", "WD");
        EXPECT_TRUE(SamePrintout(Lines("Ruvo", kMale, "29", "2000-10-10", "WD"), Printed(changed)));
    }
    EXPECT_TRUE(Untouched(sourceLines, before, untouched, GetParam()));
}

const std::array kChanges{Change{"CloneWork", true, false}, Change{"ClonePersonal", true, true},
                          Change{"SourceWork", false, false}, Change{"SourcePersonal", false, true}};

INSTANTIATE_TEST_SUITE_P(BothDirections, ResumeIndependenceTest, testing::ValuesIn(kChanges), RowName());

// Clone reads its source and changes nothing of it: a Clone that moves a
// string out of its source, or writes into it, leaves it changed.
// A résumé's two lines in one, as the words show them.
std::string OneLine(const std::string& lines)
{
    std::string one;
    for (std::size_t from = 0, end = 0; from < lines.size(); from = end + 1) {
        end = std::min(lines.find('\n', from), lines.size());
        one += (one.empty() ? "" : " / ") + Readable(lines.substr(from, end - from));
    }
    return one;
}

// Whether a résumé prints what it printed before; when not, the words name
// `who`, which changed it, for the verdict.
testing::AssertionResult Unchanged(const char* who, const std::string& before, const std::string& after)
{
    if (after == before) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << OperationMistake(
               std::string("changed-by ") + who, learner_words::Words(who, {OneLine(before), OneLine(after)}));
}

// Display only reads the résumé: a Display that moves a member out, say,
// prints another résumé the second time.
TEST_F(ResumeTest, DisplayLeavesTheResumeAsItWas)
{
    const std::string first = Printed(*source);
    EXPECT_TRUE(Unchanged("display-changed-resume", first, Printed(*source)));
}

// Clone reads its source and changes nothing of it: a Clone that writes into
// the entry that its source owns, say, leaves it changed. (Where Display
// itself changes the résumé, the test above tells it, and this one blames
// no Clone.)
TEST_F(ResumeTest, CloneLeavesItsSourceAsItWas)
{
    const std::string before = Printed(*source);
    // cppcheck-suppress knownConditionTrueFalse
    if (Printed(*source) != before) {
        GTEST_SKIP() << "Display changes the résumé it prints, so the source cannot be compared";
    }
    const auto clone = CloneOf(*source);
    // An entry whose own Clone empties it changes the résumé too: that is
    // WorkExperience::Clone's mistake, which its own test tells.
    WorkExperience entry;
    entry.SetWorkDate("1999-10-10");
    const auto entryClone = CloneOf(entry);
    if (entry.GetWorkDate() != "1999-10-10") {
        GTEST_SKIP() << "WorkExperience::Clone changes the entry it copies, which CloneCopiesBothFieldsIntoANewEntry "
                        "tells";
    }
    EXPECT_TRUE(Unchanged("clone-changed-source", before, Printed(*source)));
}

TEST_F(ResumeTest, ChangingOneCloneLeavesItsSiblings)
{
    const auto changed = CloneOf(*source);
    const auto sibling = CloneOf(*source);
    const auto cloneOfSibling = CloneOf(*sibling);

    changed->SetWorkExperience("2000-10-10", "WD");
    changed->SetPersonalInfo(kFemale, "19");

    EXPECT_TRUE(SamePrintout(sourceLines, Printed(*source)));
    EXPECT_TRUE(ClonePrints(sourceLines, Printed(*source), Printed(*sibling)));
    EXPECT_TRUE(ClonePrints(sourceLines, Printed(*source), Printed(*cloneOfSibling)));
}

TEST_F(ResumeTest, ClonesOutliveTheirSource)
{
    const auto clone = CloneOf(*source);
    const auto cloneOfClone = CloneOf(*clone);
    const std::string printed = Printed(*source);
    source.reset();

    EXPECT_TRUE(ClonePrints(sourceLines, printed, Printed(*clone)));
    EXPECT_TRUE(ClonePrints(sourceLines, printed, Printed(*cloneOfClone)));
}

TEST_F(ResumeTest, SourceOutlivesItsClone)
{
    CloneOf(*source)->SetWorkExperience("2000-10-10", "WD");
    EXPECT_TRUE(SamePrintout(sourceLines, Printed(*source)));
}

// Notes each call that a stream makes of its buffer: text written in one
// piece, a character put on its own, and a flush. It has no room of its own,
// so every character that is put reaches overflow.
class RecordingBuffer : public std::streambuf {
public:
    [[nodiscard]] const std::vector<std::string>& Calls() const { return calls; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (count > 0) {
            calls.push_back("write " + std::string(text, static_cast<std::size_t>(count)));
        }
        return count;
    }
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            calls.push_back("put " + std::string(1, traits_type::to_char_type(character)));
        }
        return traits_type::not_eof(character);
    }
    int sync() override
    {
        calls.emplace_back("flush");
        return 0;
    }

private:
    std::vector<std::string> calls;
};

// The calls with their GBK text as a terminal shows it.
std::vector<std::string> ReadableEach(const std::vector<std::string>& calls)
{
    std::vector<std::string> readable(calls.size());
    std::transform(calls.begin(), calls.end(), readable.begin(), Readable);
    return readable;
}

// Each line is built whole before it is printed, so it reaches the stream
// in one piece, and std::endl ends it: a newline, then a flush, so that a
// console shows the line at once. A line printed piece by piece, or ended
// by '\n' without the flush, shows here.
TEST_F(ResumeTest, DisplayWritesEachLineInOnePieceThenEndsAndFlushesIt)
{
    RecordingBuffer recording;
    {
        const CoutRedirect redirect(&recording);
        source->Display();
    }
    const std::vector<std::string> expected{"write Ruvo " + kMale + " 29",       "put \n", "flush",
                                            "write " + kLabel + "1999-10-10 WC", "put \n", "flush"};
    const std::vector<std::string>& calls = recording.Calls();
    if (calls == expected) {
        return;
    }
    // Says first which promise was broken, then the calls themselves.
    std::string written;
    std::string printout;
    for (const std::string& call : calls) {
        if (call.rfind("write ", 0) == 0 || call.rfind("put ", 0) == 0) {
            printout += call.substr(call.find(' ') + 1);
        }
    }
    // What reached std::cout without its line ends: a line end written with
    // its line ('\n' in place of std::endl) still reached it, and only the
    // flush is missing then.
    std::copy_if(printout.begin(), printout.end(), std::back_inserter(written), [](char c) { return c != '\n'; });
    const std::string whole = "Ruvo " + kMale + " 29" + kLabel + "1999-10-10 WC";
    const auto flushes = std::count(calls.begin(), calls.end(), "flush");
    const std::optional<std::string> layout = LayoutWords(sourceLines, printout);
    const std::string why =
        layout             ? *layout
        : written != whole ? "the lines did not all reach std::cout: did one go to another stream, or change?"
        : flushes < 2      ? OperationMistake("display-unflushed",
                                              learner_words::Words("display-unflushed", {ResumeAt("Resume::Display(")}))
                           : OperationMistake("display-pieces",
                                              learner_words::Words("display-pieces", {ResumeAt("Resume::Display(")}));
    ADD_FAILURE() << "Resume::Display (model/Resume.cpp): " << why
                  << "\n  expected calls: " << testing::PrintToString(ReadableEach(expected))
                  << "\n  got calls:      " << testing::PrintToString(ReadableEach(calls));
}

TEST(ResumeBytesTest, EveryFieldIsPrintedBackByteForByte)
{
    for (const std::string& value : ByteCases()) {
        SCOPED_TRACE(testing::PrintToString(value));
        // Each field gets its own variant, so a mix-up between two of them shows.
        Resume resume(value + "n");
        resume.SetPersonalInfo(value + "s", value + "a");
        resume.SetWorkExperience(value + "d", value + "c");
        const std::string expected = Lines(value + "n", value + "s", value + "a", value + "d", value + "c");
        EXPECT_TRUE(SamePrintout(expected, Printed(resume)));
        EXPECT_TRUE(ClonePrints(expected, Printed(resume), Printed(*CloneOf(resume)), true));
    }
}

}  // namespace
