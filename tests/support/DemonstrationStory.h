#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "GbkText.h"
#include "LearnerWords.h"
#include "ReadableBytes.h"

// What a line of the demonstration that differs says of the learner's
// program: which résumé (a, b or c) and which field is wrong, and which
// statement of app/main.cpp sets that field, read from the file as it
// stands. The six lines are a's, b's and c's, two each: name, sex and age,
// then the work experience's date and company.
namespace demonstration_story {

// The first byte value beyond ASCII: each byte of GBK's Chinese is one.
constexpr unsigned char kBeyondAscii = 0x80;

struct Finding {
    std::string key;
    std::string words;
};

// The fields of a line: "Ruvo 男 29" or, after the label, "1999-10-10 WC".
inline std::vector<std::string> FieldsOf(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.rfind(kWorkExperienceLabel, 0) == 0) {
        line.erase(0, kWorkExperienceLabel.size());
    }
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string field; std::getline(words, field, ' ');) {
        fields.push_back(field);
    }
    return fields;
}

inline std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines of app/main.cpp, outside comments, that hold every piece: each
// its number and its text without indentation.
inline std::vector<std::pair<int, std::string>> LinesHolding(const std::string& program,
                                                             const std::vector<std::string>& pieces)
{
    std::ifstream in(program);
    int number = 0;
    std::vector<std::pair<int, std::string>> found;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const bool holds = std::all_of(pieces.begin(), pieces.end(), [&line](const std::string& piece) {
            return line.find(piece) != std::string::npos;
        });
        if (holds && line.find("//") == std::string::npos) {
            found.emplace_back(number, line.substr(line.find_first_not_of(' ')));
        }
    }
    return found;
}

// The statements of app/main.cpp that hold every piece, each with its
// line, joined by "and".
inline std::string StatementsHolding(const std::string& program, const std::vector<std::string>& pieces)
{
    std::string found;
    for (const auto& [number, code] : LinesHolding(program, pieces)) {
        const std::string statement =
            learner_words::Words("statement", {code, "app/main.cpp:" + std::to_string(number)});
        found = found.empty() ? statement : learner_words::Words("and", {found, statement});
    }
    if (!found.empty()) {
        return found;
    }
    std::string wanted;
    for (const std::string& piece : pieces) {
        wanted += (wanted.empty() ? "" : " ... ") + piece;
    }
    return learner_words::Words("output-no-statement", {wanted});
}

// What a statement of app/main.cpp that sets a field of résumé `who` holds:
// of its personal line (`work` false: 0 name, 1 sex, 2 age) or of its work
// experience. `copied` says whether the field is what a Clone copied.
struct Setter {
    std::vector<std::string> pieces;
    bool copied = false;
};

inline Setter SetterOf(char who, bool work, std::size_t field)
{
    const std::string name(1, who);
    if (who == 'a' && !work && field == 0) {
        return {{"a = new Resume("}, false};
    }
    const bool changed = (who == 'a') || (who == 'b' && !work && field > 0) || (who == 'c' && work);
    if (changed) {
        return {{name + (work ? "->SetWorkExperience(" : "->SetPersonalInfo(")}, false};
    }
    return {{name + " = ", "Clone("}, true};
}

// The statements that set that field, as the words say them.
inline std::string SetBy(const std::string& program, char who, bool work, std::size_t field)
{
    const Setter setter = SetterOf(who, work, field);
    std::string statements = StatementsHolding(program, setter.pieces);
    if (!setter.copied) {
        return statements;
    }
    // A copied field that a statement of main sets all the same: that
    // statement (one meant for another résumé, say) set it.
    const std::vector<std::string> own{std::string(1, who) + (work ? "->SetWorkExperience(" : "->SetPersonalInfo(")};
    if (!LinesHolding(program, own).empty()) {
        return StatementsHolding(program, own);
    }
    // A clone of another résumé than a: that is where the value came from.
    const auto clones = LinesHolding(program, setter.pieces);
    if (clones.size() == 1) {
        const std::string& code = clones.front().second;
        const std::size_t call = code.find("->Clone(");
        if (call != std::string::npos && call > 0 && code[call - 1] != 'a') {
            return learner_words::Words("cloned-from-other",
                                        {statements, std::string(1, code[call - 1]), std::string(1, who)});
        }
    }
    return learner_words::Words(work ? "copied-by-entry-clone" : "copied-by-clone", {statements});
}

// The path of one of the learner's files beside app/ ("model/Resume.cpp"),
// for the program at `program` (its app/main.cpp).
inline std::string Beside(const std::string& program, const std::string& file)
{
    return program.substr(0, program.rfind("/app/")) + "/" + file;
}

// The place of a function's definition in one of the learner's files
// beside app/: "model/Resume.cpp:35", found by the line that defines it.
inline std::string DefinedAt(const std::string& program, const std::string& file, const std::string& definition)
{
    std::ifstream in(Beside(program, file));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find(definition) != std::string::npos) {
            return file + ":" + std::to_string(number);
        }
    }
    return file;
}

// The statement of Resume::Display, in model/Resume.cpp, that writes a
// résumé's personal line (`work` false) or its work line: the first or the
// second of its two statements that write to a stream; the function itself
// where it writes in another number of statements.
inline std::string DisplayStatement(const std::string& program, bool work)
{
    const std::string file = "model/Resume.cpp";
    std::ifstream in(Beside(program, file));
    int number = 0;
    bool inside = false;
    std::vector<std::pair<int, std::string>> writes;
    for (std::string line; std::getline(in, line) && !(inside && line.rfind('}', 0) == 0);) {
        ++number;
        inside = inside || line.find("Resume::Display(") != std::string::npos;
        if (inside && line.find("<<") != std::string::npos && line.find("//") == std::string::npos) {
            writes.emplace_back(number, line.substr(line.find_first_not_of(' ')));
        }
    }
    if (writes.size() != 2) {
        return learner_words::Words("function-at", {"Resume::Display", DefinedAt(program, file, "Resume::Display(")});
    }
    const auto& [at, code] = writes[work ? 1 : 0];
    return learner_words::Words("statement", {code, file + ":" + std::to_string(at)});
}

// The text of a printout around its values: the piece before each value,
// then the piece after the last, where the printout holds `values` in
// their order with nothing else around them but spaces, ends of line,
// punctuation and bytes of Chinese text (the label). That text Display
// writes itself; the values come from the setters and the clones. Nothing
// where the printout holds anything else.
inline std::optional<std::vector<std::string>> TextAround(const std::string& printout,
                                                          const std::vector<std::string>& values)
{
    std::vector<std::string> around;
    std::size_t at = 0;
    for (const std::string& value : values) {
        const std::size_t found = printout.find(value, at);
        if (found == std::string::npos) {
            return std::nullopt;
        }
        around.push_back(printout.substr(at, found - at));
        at = found + value.size();
    }
    around.push_back(printout.substr(at));
    const bool onlyLayout = std::all_of(around.begin(), around.end(), [](const std::string& piece) {
        return std::all_of(piece.begin(), piece.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= kBeyondAscii || std::isspace(byte) != 0 || std::ispunct(byte) != 0;
        });
    });
    return onlyLayout ? std::optional(around) : std::nullopt;
}

// The values of a printout as it should be, each line's fields in turn.
inline std::vector<std::string> ValuesOf(const std::vector<std::string>& lines)
{
    std::vector<std::string> values;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = FieldsOf(line);
        values.insert(values.end(), fields.begin(), fields.end());
    }
    return values;
}

// The line (0-based) of a printout that should be `expected` where `printed`
// first differs from it, where the two hold the same values and only the
// text around them differs.
inline std::optional<std::size_t> LayoutDiffersAt(const std::string& expected, const std::string& printed)
{
    const std::vector<std::string> values = ValuesOf(LinesOf(expected));
    const auto around = TextAround(printed, values);
    const auto meant = TextAround(expected, values);
    if (expected == printed || !around || !meant || around == meant) {
        return std::nullopt;
    }
    // Chinese text stands around the values only where the label does: "男"
    // before "女" ("男女", a setter that appends) is a value, not layout.
    const auto chinese = [](const std::string& piece) {
        return std::any_of(piece.begin(), piece.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= kBeyondAscii; });
    };
    for (std::size_t i = 0; i < around->size() && i < meant->size(); ++i) {
        if (chinese((*around)[i]) && !chinese((*meant)[i])) {
            return std::nullopt;
        }
    }
    const auto diff = std::mismatch(expected.begin(), expected.end(), printed.begin(), printed.end());
    return static_cast<std::size_t>(std::count(expected.begin(), diff.first, '\n'));
}

// What a test of the model says of a printout of one résumé that should be
// `expected`, where the values are right and the text around them wrong:
// the statement of Display that writes that line.
inline std::optional<Finding> PrintoutLayoutMistake(const std::string& expected, const std::string& printed,
                                                    const std::string& program)
{
    const std::vector<std::string> want = LinesOf(expected);
    const std::vector<std::string> got = LinesOf(printed);
    const std::optional<std::size_t> line = LayoutDiffersAt(expected, printed);
    if (!line || *line >= want.size()) {
        return std::nullopt;
    }
    const bool work = *line % 2 == 1;
    const std::string part = work ? "work" : "personal";
    return Finding{"output-layout " + part,
                   learner_words::Words("display-layout", {learner_words::Words("field-" + part),
                                                           Readable(*line < got.size() ? got[*line] : ""),
                                                           Readable(want[*line]), DisplayStatement(program, work)})};
}

// The statement of app/main.cpp that prints line n: the Display call of
// its résumé, the (n / 2 + 1)th of them.
inline std::string PrintedBy(const std::string& program, std::size_t n)
{
    const auto calls = LinesHolding(program, {"->Display("});
    if (n / 2 >= calls.size()) {
        return learner_words::Words("output-no-statement", {"->Display("});
    }
    const auto& [number, code] = calls[n / 2];
    return learner_words::Words("statement", {code, "app/main.cpp:" + std::to_string(number)});
}

// The résumé that line n (0-based) of the six is about, and whether it is
// its work experience.
inline char WhoseLine(std::size_t n)
{
    return static_cast<char>('a' + n / 2);
}

// A value that line n got for field f, as the words show it: with whose
// value it is, where another résumé's line of the same kind expects it.
inline std::string Shown(const std::vector<std::string>& want, std::size_t n, std::size_t f, const std::string& value,
                         const char* field)
{
    using learner_words::Words;
    if (value.empty()) {
        return Words("value-nothing");
    }
    std::string shown = Words("value-shown", {Readable(value)});
    for (std::size_t other = n % 2; other < want.size(); other += 2) {
        const std::vector<std::string> theirs = FieldsOf(want[other]);
        if (other != n && f < theirs.size() && theirs[f] == value) {
            return Words("value-of-other", {shown, std::string(1, WhoseLine(other)), Words(field)});
        }
    }
    return shown;
}

// The mistake of line n, which differs: its fields in each other's places,
// or each field that is wrong, with what it got and the statements that
// set it.
inline Finding LineMistake(const std::vector<std::string>& want, const std::vector<std::string>& got, std::size_t n,
                           const std::string& program)
{
    using learner_words::Words;
    const std::array<const char*, 3> personal{"field-name", "field-sex", "field-age"};
    const std::array<const char*, 2> workFields{"field-date", "field-company"};
    const char who = WhoseLine(n);
    const bool work = n % 2 == 1;
    const std::string part = work ? "work" : "personal";
    const std::string line = std::to_string(n + 1);
    const std::vector<std::string> expectedFields = FieldsOf(want[n]);
    const std::vector<std::string> gotFields = FieldsOf(got[n]);
    if (std::is_permutation(expectedFields.begin(), expectedFields.end(), gotFields.begin(), gotFields.end())) {
        // Where another résumé's line of the kind is right, Display prints
        // the fields in their order, and the setter put them where they are.
        bool displayRight = false;
        for (std::size_t k = n % 2; k < want.size() && k < got.size(); k += 2) {
            displayRight = displayRight || (k != n && got[k] == want[k]);
        }
        return {"output-order " + part, Words(displayRight ? "output-order-set" : "output-order",
                                              {line, std::string(1, who), Readable(got[n]), Readable(want[n]),
                                               SetBy(program, who, work, work ? 0 : 1),
                                               StatementsHolding(program, {std::string(1, who) + "->Display("})})};
    }
    std::string wrong;
    std::string setBy;
    for (std::size_t f = 0; f < expectedFields.size(); ++f) {
        const std::string value = f < gotFields.size() ? gotFields[f] : "";
        if (value == expectedFields[f]) {
            continue;
        }
        const char* field =
            work ? workFields.at(std::min<std::size_t>(f, 1)) : personal.at(std::min<std::size_t>(f, 2));
        const std::string it =
            Words("field-got", {Words(field), Readable(expectedFields[f]), Shown(want, n, f, value, field)});
        wrong = wrong.empty() ? it : Words("and", {wrong, it});
        const std::string statements = SetBy(program, who, work, f);
        setBy = setBy.empty() || setBy == statements ? statements : Words("and", {setBy, statements});
    }
    return {"output " + std::string(1, who) + " " + part,
            Words("output-field", {std::string(1, who), Words("field-" + part), line, wrong, setBy})};
}

// Whether lines i and j are wrong in the same fields, each such field got
// the same value in both.
inline bool SameFieldsWrong(const std::vector<std::string>& want, const std::vector<std::string>& got, std::size_t i,
                            std::size_t j)
{
    const std::vector<std::string> wantI = FieldsOf(want[i]);
    const std::vector<std::string> wantJ = FieldsOf(want[j]);
    const std::vector<std::string> gotI = FieldsOf(got[i]);
    const std::vector<std::string> gotJ = FieldsOf(got[j]);
    if (wantI.size() != wantJ.size() || gotI.size() != gotJ.size()) {
        return false;
    }
    for (std::size_t f = 0; f < wantI.size(); ++f) {
        const std::string valueI = f < gotI.size() ? gotI[f] : "";
        const std::string valueJ = f < gotJ.size() ? gotJ[f] : "";
        if ((valueI != wantI[f]) != (valueJ != wantJ[f]) || (valueI != wantI[f] && valueI != valueJ)) {
            return false;
        }
    }
    return true;
}

// The output of the demonstration, where its values are right and the text
// around them is wrong the same way for each of the three résumés: the one
// Display writes that text, at the statement of the line it first shows.
inline std::optional<Finding> OutputLayoutMistake(const std::string& expected, const std::string& actual,
                                                  const std::string& program)
{
    using learner_words::Words;
    const std::vector<std::string> want = LinesOf(expected);
    const std::vector<std::string> got = LinesOf(actual);
    const std::optional<std::size_t> line = LayoutDiffersAt(expected, actual);
    const auto around = TextAround(actual, ValuesOf(want));
    // Five values for each résumé: the pieces of one before each value but
    // its first, those between two résumés and the piece after the last.
    constexpr std::size_t kValues = 5;
    constexpr std::size_t kResumes = 3;
    if (!line || want.size() != 2 * kResumes || !around || around->size() != kResumes * kValues + 1) {
        return std::nullopt;
    }
    const std::vector<std::string>& piece = *around;
    for (std::size_t r = 1; r < kResumes; ++r) {
        const bool sameInside = std::equal(piece.begin() + 1, piece.begin() + kValues,
                                           piece.begin() + static_cast<std::ptrdiff_t>(r * kValues + 1));
        if (!sameInside || piece[r * kValues] != piece.back() + piece.front()) {
            return std::nullopt;
        }
    }
    const std::size_t n = std::min<std::size_t>(*line, want.size() - 1) % 2;
    const std::string part = n == 1 ? "work" : "personal";
    return Finding{"output-layout " + part,
                   Words("output-layout", {Words("field-" + part), std::to_string(n + 1), PrintedBy(program, n),
                                           Readable(n < got.size() ? got[n] : ""), Readable(want[n]),
                                           DisplayStatement(program, n == 1)})};
}

// A setter of a clone's own change (b's personal data, c's work
// experience) that main does not call, where another statement calls that
// setter on another résumé: that statement, most likely meant for it.
inline std::vector<Finding> MisdirectedSetters(const std::string& program)
{
    using learner_words::Words;
    std::vector<Finding> found;
    for (const auto& [setter, owner, part] :
         {std::tuple<const char*, char, const char*>{"->SetPersonalInfo(", 'b', "field-personal"},
          {"->SetWorkExperience(", 'c', "field-work"}}) {
        if (!LinesHolding(program, {std::string(1, owner) + setter}).empty()) {
            continue;
        }
        // a's own call, the first of a's, is meant for a.
        const auto own = LinesHolding(program, {std::string("a") + setter});
        for (const auto& [number, code] : LinesHolding(program, {setter})) {
            if (!own.empty() && number == own.front().first) {
                continue;
            }
            found.push_back(
                {"setter-for-other " + std::to_string(number),
                 Words("setter-for-other", {Words("statement", {code, "app/main.cpp:" + std::to_string(number)}),
                                            code.substr(0, code.find("->")), Words(part), std::string(1, owner)})});
            break;
        }
    }
    return found;
}

// The statements of app/main.cpp that run in an order that makes the
// output wrong: a Clone of `a` before a setter of `a` (the clone copies `a`
// as it is then), and a Display before a setter of its résumé (it prints
// the résumé as it is then). Each told at the first such pair.
inline std::vector<Finding> OrderMistakes(const std::string& program)
{
    using learner_words::Words;
    // The first line of app/main.cpp that holds every piece, if any.
    const auto first = [&program](const std::vector<std::string>& pieces) {
        const auto found = LinesHolding(program, pieces);
        return found.empty() ? std::optional<std::pair<int, std::string>>() : found.front();
    };
    const auto said = [](const std::pair<int, std::string>& line) {
        return Words("statement", {line.second, "app/main.cpp:" + std::to_string(line.first)});
    };
    std::vector<Finding> found;
    for (const bool work : {false, true}) {
        const char* const setter = work ? "->SetWorkExperience(" : "->SetPersonalInfo(";
        const char* const part = work ? "field-work" : "field-personal";
        const auto setA = first({std::string("a") + setter});
        for (const char who : {'b', 'c'}) {
            const auto clone = first({std::string(1, who) + " = ", "Clone("});
            if (setA && clone && clone->first < setA->first) {
                found.push_back({std::string("order-clone ") + setter,
                                 Words("order-clone-before-set", {said(*clone), said(*setA), Words(part)})});
                break;
            }
        }
        for (const char who : {'a', 'b', 'c'}) {
            const auto set = first({std::string(1, who) + setter});
            const auto display = first({std::string(1, who) + "->Display("});
            if (set && display && display->first < set->first) {
                found.push_back({std::string("order-display ") + who + setter,
                                 Words("order-display-before-set", {said(*display), std::string(1, who), said(*set)})});
            }
        }
    }
    return found;
}

// Two résumés printed in each other's places, both lines of each: their
// pointers exchanged between their changes and their Display calls (a
// std::swap, say), told at the statement that exchanges them.
inline std::optional<Finding> ExchangedMistake(const std::vector<std::string>& want,
                                               const std::vector<std::string>& got, const std::string& program)
{
    using learner_words::Words;
    constexpr std::size_t kResumes = 3;
    if (want.size() != 2 * kResumes || got.size() != want.size()) {
        return std::nullopt;
    }
    const auto shows = [&](std::size_t at, std::size_t whose) {
        return got[2 * at] == want[2 * whose] && got[2 * at + 1] == want[2 * whose + 1];
    };
    for (std::size_t i = 0; i < kResumes; ++i) {
        for (std::size_t j = i + 1; j < kResumes; ++j) {
            if (!shows(i, j) || !shows(j, i) || shows(i, i)) {
                continue;
            }
            const std::string one(1, WhoseLine(2 * i));
            const std::string other(1, WhoseLine(2 * j));
            // Display calls in their own order: the pointers are what moved
            // (calls in each other's places are the calls' mistake).
            const auto calls = LinesHolding(program, {"->Display("});
            if (calls.size() != kResumes || calls[i].second.rfind(one + "->", 0) != 0 ||
                calls[j].second.rfind(other + "->", 0) != 0) {
                continue;
            }
            const auto swaps = LinesHolding(program, {"swap("});
            const std::string by =
                swaps.empty() ? Words("exchanged-by-none")
                              : Words("exchanged-by",
                                      {Words("statement", {swaps.front().second,
                                                           "app/main.cpp:" + std::to_string(swaps.front().first)})});
            std::string key = "output-exchanged ";
            key += one;
            key += other;
            return Finding{
                key, Words("output-exchanged", {one, other, std::to_string(2 * i + 1), std::to_string(2 * j + 1), by})};
        }
    }
    return std::nullopt;
}

// Each line of the output that differs from the expected lines, told as
// its résumé's mistake, and once for a mistake that shows in every line of
// a kind; a line that is missing is said once.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one rule after another, for each line
inline std::vector<Finding> Mistakes(const std::string& expected, const std::string& actual, const std::string& program)
{
    using learner_words::Words;
    const std::vector<std::string> want = LinesOf(expected);
    const std::vector<std::string> got = LinesOf(actual);
    std::vector<Finding> found;
    // The text that Display writes wrong, the same for each résumé, is one
    // mistake, however many lines it merges or splits.
    if (const std::optional<Finding> layout = OutputLayoutMistake(expected, actual, program)) {
        return {*layout};
    }
    // A clone's own change made on another résumé: the lines that differ
    // follow from it.
    if (std::vector<Finding> misdirected = MisdirectedSetters(program); !misdirected.empty()) {
        return misdirected;
    }
    // Statements in an order that makes the output what it is: the lines
    // that differ follow from them.
    if (std::vector<Finding> order = OrderMistakes(program); !order.empty()) {
        return order;
    }
    // Two résumés in each other's places, where the statements that make
    // and change them are as they should be.
    if (const std::optional<Finding> exchanged = ExchangedMistake(LinesOf(expected), LinesOf(actual), program)) {
        return {*exchanged};
    }
    // The program's Display calls, read once for all the rules below.
    const auto calls = LinesHolding(program, {"->Display("});
    if (got.size() < want.size()) {
        found.push_back(
            {"output-short", Words("output-short", {std::to_string(got.size()), std::to_string(want.size())})});
    }
    // More lines than six: a résumé printed twice, or more printed besides.
    if (got.size() > want.size()) {
        found.push_back({"output-long", Words("output-long", {std::to_string(got.size()), std::to_string(want.size()),
                                                              std::to_string(calls.size()),
                                                              StatementsHolding(program, {"->Display("})})});
    }
    const auto differs = [&](std::size_t n) { return n < want.size() && n < got.size() && want[n] != got[n]; };
    for (std::size_t n = 0; n < want.size() && n < got.size(); ++n) {
        if (!differs(n)) {
            continue;
        }
        const std::string part = n % 2 == 1 ? "work" : "personal";
        // A résumé's two lines that are another's, printed right elsewhere
        // or not at all (the output ends first): the wrong résumé printed
        // here.
        const std::size_t pair = n - n % 2;
        std::size_t other = n % 2;
        const auto printsOther = [&](std::size_t m) {
            const std::size_t theirs = m - m % 2;
            // Theirs printed right in their place; or, where the Display
            // call at this place is theirs, this résumé's printed there (two
            // calls swapped), or an output too long to hold one résumé at
            // each place.
            const bool theirCall = pair / 2 < calls.size() &&
                                   calls[pair / 2].second.rfind(std::string(1, WhoseLine(theirs)) + "->", 0) == 0;
            const bool rightInTheirPlace =
                theirs + 1 >= got.size() || (got[theirs] == want[theirs] && got[theirs + 1] == want[theirs + 1]) ||
                (theirCall &&
                 (got.size() > want.size() || (got[theirs] == want[pair] && got[theirs + 1] == want[pair + 1])));
            return theirs != pair && pair + 1 < got.size() && got[pair] == want[theirs] &&
                   got[pair + 1] == want[theirs + 1] && rightInTheirPlace;
        };
        while (other < want.size() && !printsOther(other)) {
            other += 2;
        }
        // Unless the statement that should change this line is missing: then
        // the résumé is left as the copy it was made.
        const bool ownChangeThere = !LinesHolding(program, SetterOf(WhoseLine(n), n % 2 == 1, 1).pieces).empty();
        if (pair + 1 < got.size() && other < want.size() && ownChangeThere) {
            // One mistake for two résumés printed in each other's places.
            const std::string both = std::string(1, std::min(WhoseLine(n), WhoseLine(other))) +
                                     std::string(1, std::max(WhoseLine(n), WhoseLine(other)));
            found.push_back({"output-other-resume " + both,
                             Words("output-other-resume", {std::to_string(n + 1), std::string(1, WhoseLine(n)),
                                                           std::string(1, WhoseLine(other)), PrintedBy(program, n)})});
            // The pair's second line is the same résumé's, said with it.
            n += 1 - n % 2;
            continue;
        }
        // Every résumé's line of this kind wrong: what they share is the
        // code that prints them all.
        // (Unless a line shows another résumé's: then each is its own.)
        const auto showsAnothers = [&](std::size_t k) {
            return std::any_of(want.begin(), want.end(), [&](const std::string& line) { return got[k] == line; });
        };
        if (differs(n % 2) && differs(n % 2 + 2) && differs(n % 2 + 4) && !showsAnothers(n % 2) &&
            !showsAnothers(n % 2 + 2) && !showsAnothers(n % 2 + 4)) {
            if (n < 2) {
                const std::string setter = n % 2 == 1 ? "Resume::SetWorkExperience" : "Resume::SetPersonalInfo";
                std::string from = Words("function-at", {setter, DefinedAt(program, "model/Resume.cpp", setter + "(")});
                // Only the name wrong: the name is given where the résumé is
                // made, not by a setter.
                const std::vector<std::string> wantFields = FieldsOf(want[n]);
                const std::vector<std::string> gotFields = FieldsOf(got[n]);
                const auto made = LinesHolding(program, {"new Resume("});
                if (n == 0 && !made.empty() && wantFields.size() == gotFields.size() && !wantFields.empty() &&
                    wantFields.front() != gotFields.front() &&
                    std::equal(wantFields.begin() + 1, wantFields.end(), gotFields.begin() + 1)) {
                    from =
                        Words("statement", {made.front().second, "app/main.cpp:" + std::to_string(made.front().first)});
                }
                found.push_back(
                    {"output-every-" + part,
                     Words("output-every-line",
                           {Words("field-" + part), std::to_string(n + 1), Readable(got[n]), Readable(want[n]),
                            DefinedAt(program, "model/Resume.cpp", "Resume::Display("), from})});
            }
            continue;
        }
        // Both clones wrong the same way, and their source right: what they
        // share is the Clone that made them.
        const std::size_t first = n % 2 + 2;
        const bool clonesAlike = !differs(n % 2) && differs(first) && differs(first + 2) && !(n == first + 2) &&
                                 FieldsOf(got[first]).size() == FieldsOf(got[first + 2]).size();
        if (clonesAlike && SameFieldsWrong(want, got, first, first + 2)) {
            found.push_back({"output-clones " + part,
                             Words("output-clones",
                                   {Words("field-" + part), std::to_string(first + 1), std::to_string(first + 3),
                                    Readable(got[first]), Readable(want[first]),
                                    DefinedAt(program, n % 2 == 1 ? "model/WorkExperience.cpp" : "model/Resume.cpp",
                                              n % 2 == 1 ? "WorkExperience::Clone(" : "Resume::Clone(")})});
            n += 2;
            continue;
        }
        // One line's values right and the text around them wrong.
        if (FieldsOf(want[n]) == FieldsOf(got[n])) {
            found.push_back({"output-line-layout " + part,
                             Words("output-line-layout", {std::to_string(n + 1), Readable(got[n]), Readable(want[n]),
                                                          DisplayStatement(program, n % 2 == 1)})});
            continue;
        }
        found.push_back(LineMistake(want, got, n, program));
    }
    // Each mistake once, told at the first line it shows in.
    std::vector<Finding> once;
    for (Finding& finding : found) {
        if (std::none_of(once.begin(), once.end(), [&](const Finding& told) { return told.key == finding.key; })) {
            once.push_back(std::move(finding));
        }
    }
    return once;
}

}  // namespace demonstration_story
