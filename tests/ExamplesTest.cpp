// The programs of examples/, each run as the program is. What one prints is
// compared with its fixture line by line, and a line that differs is reported
// with what it shows, so that a copy made shallow is named as one. The two
// examples at the rule of zero must also stay free of new, delete and Clone,
// which is their point.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "ReadableBytes.h"
#include "RowName.h"

namespace {

// The lines of `text`, each without its '\n'.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// An example, the fixture of what it prints, and what each line shows.
struct Example {
    const char* what;
    const char* program;
    const char* fixture;
    std::vector<const char*> shows;

    // How a failure message shows the row.
    friend void PrintTo(const Example& example, std::ostream* out) { *out << example.what; }
};

// The six lines of the demonstration, which three of the examples print too,
// each from a fixture of its own.
const std::vector<const char*> kSixLines{
    "a's name, sex and age",
    "a's work experience, printed after c's changed: c's here means the copy shares its entry with the original",
    "b's sex and age, set on the copy",
    "b's work experience, copied from a: c's here means that b shares its entry with c",
    "c's name, sex and age, copied from a",
    "c's work experience, set on the copy",
};

// The six lines, then what the moves left behind.
std::vector<const char*> UniquePtrMemberLines()
{
    std::vector<const char*> lines = kSixLines;
    lines.insert(lines.end(), {
                                  "a résumé moved from: no entry left in b, the whole entry in taken",
                                  "b assigned a copy: whole again",
                                  "the owner moved: c null, the résumé it owned whole in owner",
                                  "a résumé with every copy and move deleted, returned by value all the same",
                              });
    return lines;
}

const std::vector<const char*> kPolymorphicLines{
    "a's name",
    "a's job, printed after b's changed: b's here means the copy shares its entries with the original",
    "a's course, printed after c's changed: c's here means the assigned copy shares its entries with a",
    "b's name, copied from a",
    "b's job, cloned and then changed: anything but a Job here means the copy lost the entry's kind",
    "b's course, cloned: anything but a Course here means the copy lost the entry's kind",
    "c's name, copied from a by the assignment",
    "c's job, cloned by the assignment",
    "c's course, cloned by the assignment and then changed",
    "what dynamic_cast<Job*> gives for a Course: nullptr",
    "the Job that is copied by value next",
    "that Job copied by value into its base class: only the base's part, an Entry with the date",
    "a Job assigned a Course through a reference to its base class: the Course's date, and still the Job's company",
};

const std::vector<const char*> kCloneFormsLines{
    "a Job, printed after its clone was changed: WD here means the clone shares its parts",
    "that Job's Clone, a std::unique_ptr<Job>, changed with no cast",
    "that Job's Clone through an Entry&: anything but a Job here means DoClone lost the entry's kind",
    "a Course, printed after its clone was changed: Weekend here means the clone shares its parts",
    "that Course's Clone, which the template wrote, changed",
    "that Course's Clone through an Entry&: anything but a Course here means the template's DoClone lost the kind",
    "a PartTimeJob, with its hours",
    "that PartTimeJob's Clone, which is Job's: a Job, without the hours",
    "a résumé of handles, printed after its copy's job was changed: WD here means a handle's copy shares its entry",
    "the compiler's copy of that résumé, its job changed",
};

const std::vector<const char*> kVariantLines{
    "a's name",
    "a's job, printed after b's changed: b's here means the copy shares its entries with the original",
    "a's course, printed after c's changed: c's here means the assigned copy shares its entries with a",
    "b's name, copied from a",
    "b's job, copied and then changed",
    "b's course, copied",
    "c's name, copied from a by the assignment",
    "c's job, copied by the assignment",
    "c's course, copied by the assignment and then changed",
    "what std::get_if<Job> gives for an entry that holds a Course: nullptr",
};

// What line `index` of the example's output shows.
std::string What(const Example& example, std::size_t index)
{
    return index < example.shows.size() ? example.shows[index] : "a line past those expected";
}

// Whether `output` is, byte for byte, what the example's fixture holds, as
// this system writes it. Otherwise it says which lines differ and what each
// of them shows, with GBK text shown readably.
testing::AssertionResult PrintsItsLines(const Example& example, const std::string& output)
{
    const std::string expected = InTextMode(FileBytes(RESUME_CLONE_FIXTURES "/" + std::string(example.fixture)));
    if (output == expected) {
        return testing::AssertionSuccess();
    }
    const std::vector<std::string> wanted = LinesOf(expected);
    const std::vector<std::string> got = LinesOf(output);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << example.what << " printed other lines than tests/fixtures/" << example.fixture << " holds:";
    const std::size_t common = std::min(wanted.size(), got.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (wanted[i] != got[i]) {
            failure << "\n  line " << i + 1 << ", " << What(example, i) << "\n    expected: " << Readable(wanted[i])
                    << "\n    got:      " << Readable(got[i]);
        }
    }
    if (wanted.size() > got.size()) {
        failure << "\n  the output ends after " << got.size() << " of its " << wanted.size()
                << " lines; the first missing, line " << common + 1 << ", " << What(example, common) << ": "
                << Readable(wanted[common]);
    } else if (got.size() > wanted.size()) {
        failure << "\n  " << got.size() - wanted.size() << " lines more than the " << wanted.size()
                << " expected, the first: " << Readable(got[common]);
    } else if (wanted == got) {
        failure << " the lines are alike, but the output ends otherwise: " << expected.size() << " bytes expected, "
                << output.size() << " got";
    }
    return failure;
}

class ExampleTest : public testing::TestWithParam<Example> {};

TEST_P(ExampleTest, PrintsItsLinesAndEndsWithStatusZero)
{
    const Example& example = GetParam();
    const Outcome outcome = RunToEnd(example.program, {}, {}, Wire::Null);
    EXPECT_TRUE(PrintsItsLines(example, outcome.output));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.exit, Exit::Status(0));
}

const std::array kExamples{
    Example{"RuleOfZero", RESUME_CLONE_RULE_OF_ZERO, "rule-of-zero.out", kSixLines},
    Example{"CopyByHand", RESUME_CLONE_COPY_BY_HAND, "copy-by-hand.out", kSixLines},
    Example{"UniquePtrMember", RESUME_CLONE_UNIQUE_PTR_MEMBER, "unique-ptr-member.out", UniquePtrMemberLines()},
    Example{"PolymorphicClone", RESUME_CLONE_POLYMORPHIC_CLONE, "polymorphic-clone.out", kPolymorphicLines},
    Example{"CloneForms", RESUME_CLONE_CLONE_FORMS, "clone-forms.out", kCloneFormsLines},
    Example{"VariantEntries", RESUME_CLONE_VARIANT_ENTRIES, "variant-entries.out", kVariantLines},
};

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(kExamples), RowName());

// Where the string or character literal that opens at `open` ends: just past
// its closing quote. A quote after a backslash is part of the literal.
std::size_t EndOfLiteral(const std::string& source, std::size_t open)
{
    const char quote = source[open];
    std::size_t i = open + 1;
    while (i < source.size() && source[i] != quote) {
        i += source[i] == '\\' ? 2U : 1U;
    }
    return std::min(i + 1, source.size());
}

// The code of a C++ source, with its comments and the contents of its string
// and character literals left out and its line breaks kept, so that a word in
// a comment or a literal is not taken for code. Raw strings and digit
// separators are not understood; the examples have none.
std::string CodeOf(const std::string& source)
{
    std::string code;
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            i = std::min(source.find('\n', i), source.size());  // the line break stays
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(source.find("*/", i + 2), source.size() - 2) + 2;
            const std::string comment = source.substr(i, end - i);
            code += ' ' + std::string(static_cast<std::size_t>(std::count(comment.begin(), comment.end(), '\n')), '\n');
            i = end;
        } else if (c == '"' || c == '\'') {
            code += std::string(2, c);
            i = EndOfLiteral(source, i);
        } else {
            code += c;
            ++i;
        }
    }
    return code;
}

// "line N: new" for each new, delete or Clone in the code of `source`: what
// a class whose copy the compiler writes never needs.
std::vector<std::string> CopyMachineryIn(const std::string& source)
{
    const std::regex word(R"(\b(new|delete|Clone)\b)");
    std::vector<std::string> found;
    const std::vector<std::string> lines = LinesOf(CodeOf(source));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::sregex_iterator match(lines[i].begin(), lines[i].end(), word), end; match != end; ++match) {
            found.push_back("line " + std::to_string(i + 1) + ": " + match->str());
        }
    }
    return found;
}

// An example whose résumé is at the rule of zero, and what keeps it there.
struct RuleOfZeroSource {
    const char* what;
    const char* file;
    const char* keep;

    // How a failure message shows the row.
    friend void PrintTo(const RuleOfZeroSource& source, std::ostream* out) { *out << source.what; }
};

class RuleOfZeroSourceTest : public testing::TestWithParam<RuleOfZeroSource> {};

TEST_P(RuleOfZeroSourceTest, UsesNoNewDeleteOrClone)
{
    const std::string file = GetParam().file;
    const std::string source = FileBytes(RESUME_CLONE_EXAMPLES "/" + file);
    ASSERT_NE(source, "") << "cannot read examples/" << file;
    const std::vector<std::string> found = CopyMachineryIn(source);
    EXPECT_TRUE(found.empty()) << "examples/" << file << " uses new, delete or Clone, at "
                               << testing::PrintToString(found)
                               << ". The compiler's copy of a résumé is deep only while every member's own copy is: "
                               << "keep " << GetParam().keep
                               << ", and write no copy, no destructor, no Clone and no new or delete.";
}

const std::array kRuleOfZeroSources{
    RuleOfZeroSource{"RuleOfZero", "rule-of-zero.cpp", "its entry a plain member"},
    RuleOfZeroSource{"VariantEntries", "variant-entries.cpp",
                     "its entries in a std::vector<std::variant<Job, Course>>"},
};

INSTANTIATE_TEST_SUITE_P(Examples, RuleOfZeroSourceTest, testing::ValuesIn(kRuleOfZeroSources), RowName());

// Where the search for new, delete and Clone must look, and where it must not.
struct Source {
    const char* what;
    const char* text;
    std::vector<std::string> found;

    // How a failure message shows the row.
    friend void PrintTo(const Source& source, std::ostream* out) { *out << source.what; }
};

class ExampleSourceWordsTest : public testing::TestWithParam<Source> {};

TEST_P(ExampleSourceWordsTest, FindsNewDeleteAndCloneInCodeOnly)
{
    EXPECT_EQ(CopyMachineryIn(GetParam().text), GetParam().found);
}

const std::array kSources{
    Source{"InCode", "int* p = new int;\ndelete p;", {"line 1: new", "line 2: delete"}},
    Source{"DeletedFunction", "X(const X&) = delete;", {"line 1: delete"}},
    Source{"InsideAName", "std::string newName; int undeleted; void CloneAll();", {}},
    Source{"ACall", "auto copy = entry.Clone();", {"line 1: Clone"}},
    Source{"InComments", "// new\n/* delete\n new */ int a;\nnew A;", {"line 4: new"}},
    Source{"InLiterals", R"(auto s = "new // "; char q = '"'; auto t = "delete";)", {}},
    Source{"AfterAnEscapedQuote", R"(auto s = "\" new"; delete p;)", {"line 1: delete"}},
};

INSTANTIATE_TEST_SUITE_P(Sources, ExampleSourceWordsTest, testing::ValuesIn(kSources), RowName());

}  // namespace
