#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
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

// The statements of app/main.cpp that hold every piece, each with its
// line, joined by "and".
inline std::string StatementsHolding(const std::string& program, const std::vector<std::string>& pieces)
{
    std::ifstream in(program);
    int number = 0;
    std::string found;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const bool holds = std::all_of(pieces.begin(), pieces.end(), [&line](const std::string& piece) {
            return line.find(piece) != std::string::npos;
        });
        if (holds && line.find("//") == std::string::npos) {
            const std::string statement = learner_words::Words(
                "statement", {line.substr(line.find_first_not_of(' ')), "app/main.cpp:" + std::to_string(number)});
            found = found.empty() ? statement : learner_words::Words("and", {found, statement});
        }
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

// The statements that set a field of résumé `who`: of its personal line
// (`work` false: 0 name, 1 sex, 2 age) or of its work experience.
inline std::string SetBy(const std::string& program, char who, bool work, std::size_t field)
{
    const std::string name(1, who);
    const bool changed = (who == 'a') || (who == 'b' && !work && field > 0) || (who == 'c' && work);
    if (who == 'a' && !work && field == 0) {
        return StatementsHolding(program, {"a = new Resume("});
    }
    if (changed) {
        return StatementsHolding(program, {name + (work ? "->SetWorkExperience(" : "->SetPersonalInfo(")});
    }
    return StatementsHolding(program, {name + " = ", "Clone("});
}

// Each résumé's field that the output gets wrong, or that it prints in
// another order, against the expected lines; a line that is missing is
// said once.
inline std::vector<Finding> Mistakes(const std::string& expected, const std::string& actual, const std::string& program)
{
    using learner_words::Words;
    const std::vector<std::string> want = LinesOf(expected);
    const std::vector<std::string> got = LinesOf(actual);
    const std::array<const char*, 3> personal{"field-name", "field-sex", "field-age"};
    const std::array<const char*, 2> workFields{"field-date", "field-company"};
    std::vector<Finding> found;
    if (got.size() < want.size()) {
        found.push_back(
            {"output-short", Words("output-short", {std::to_string(got.size()), std::to_string(want.size())})});
    }
    for (std::size_t n = 0; n < want.size() && n < got.size(); ++n) {
        const char who = static_cast<char>('a' + n / 2);
        const bool work = n % 2 == 1;
        const std::vector<std::string> expectedFields = FieldsOf(want[n]);
        const std::vector<std::string> gotFields = FieldsOf(got[n]);
        if (want[n] == got[n] || expectedFields == gotFields) {
            continue;
        }
        std::vector<std::string> sortedExpected = expectedFields;
        std::vector<std::string> sortedGot = gotFields;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        std::sort(sortedGot.begin(), sortedGot.end());
        const std::string line = std::to_string(n + 1);
        if (sortedExpected == sortedGot && expectedFields != gotFields) {
            found.push_back(
                {std::string("output-order ") + (work ? "work" : "personal"),
                 Words("output-order", {line, std::string(1, who), Readable(got[n]), Readable(want[n]),
                                        SetBy(program, who, work, work ? 0 : 1),
                                        StatementsHolding(program, {std::string(1, who) + "->Display("})})});
            continue;
        }
        // One finding for the line: each field that is wrong, what it got
        // (and whose value that is), and the statements that set them.
        std::string wrong;
        std::string setBy;
        for (std::size_t f = 0; f < expectedFields.size(); ++f) {
            const std::string value = f < gotFields.size() ? gotFields[f] : "";
            if (value == expectedFields[f]) {
                continue;
            }
            const char* field =
                work ? workFields.at(std::min<std::size_t>(f, 1)) : personal.at(std::min<std::size_t>(f, 2));
            std::string shown = value.empty() ? Words("value-nothing") : Readable(value);
            // A value that is another résumé's shows where it came from.
            for (std::size_t other = n % 2; other < want.size(); other += 2) {
                const std::vector<std::string> theirs = FieldsOf(want[other]);
                if (other != n && f < theirs.size() && theirs[f] == value && !value.empty()) {
                    shown = Words("value-of-other",
                                  {shown, std::string(1, static_cast<char>('a' + other / 2)), Words(field)});
                    break;
                }
            }
            const std::string it = Words("field-got", {Words(field), Readable(expectedFields[f]), shown});
            wrong = wrong.empty() ? it : Words("and", {wrong, it});
            const std::string statements = SetBy(program, who, work, f);
            setBy = setBy.empty() || setBy == statements ? statements : Words("and", {setBy, statements});
        }
        found.push_back({"output " + std::string(1, who) + " " + (work ? "work" : "personal"),
                         Words("output-field", {std::string(1, who), Words(work ? "field-work" : "field-personal"),
                                                line, wrong, setBy})});
    }
    return found;
}

}  // namespace demonstration_story
