// A sanitizer's report read back as the learner's mistake. The sanitizers
// name what they saw (a read of freed memory); the learner did something
// (deleted an object twice). This file goes from the one to the other by
// mechanism: the stacks of the report, the statements of the learner's
// files that they pass through, and the class that a `new` on the made-at
// line names. No packaged tool turns a report into a statement of the
// learner's code.

#include "SanitizerReading.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LearnerWords.h"

namespace sanitizer_reading {
namespace {

using learner_words::Words;

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Slashed(std::string file)
{
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

// The tests' support (the counting allocator below every new and delete,
// the sanitizer hooks) is no more the learner's story than the runtime.
bool IsProjects(const Frame& frame)
{
    return IsLearners(frame) || StartsWith(frame.file, "examples/") ||
           (StartsWith(frame.file, "tests/") && !StartsWith(frame.file, "tests/support/"));
}

// A function's name without its parameters; a lambda as "a lambda in F".
std::string NameOf(std::string function)
{
    for (const char* suffix : {" const", " volatile"}) {
        const std::string_view end(suffix);
        if (function.size() > end.size() && function.compare(function.size() - end.size(), end.size(), end) == 0) {
            function.erase(function.size() - end.size());
        }
    }
    if (!function.empty() && function.back() == ')') {
        int depth = 0;
        for (std::size_t i = function.size(); i-- > 0;) {
            depth += function[i] == ')' ? 1 : function[i] == '(' ? -1 : 0;
            if (depth == 0) {
                function.erase(i);
                break;
            }
        }
    }
    for (std::size_t tag = function.find("[abi:"); tag != std::string::npos; tag = function.find("[abi:")) {
        function.erase(tag, function.find(']', tag) + 1 - tag);
    }
    const std::size_t lambda = function.find("::{lambda");
    if (lambda != std::string::npos) {
        return Words("a-lambda-in", {function.substr(0, lambda)});
    }
    // A symbolizer may give a lambda's call operator, or GCC's function that
    // calls it, without the lambda's name.
    if (function == "operator" || function == "_FUN" || function.find("{lambda") != std::string::npos ||
        function.find("$_") != std::string::npos) {
        return Words("a-lambda");
    }
    return function;
}

std::string Named(const Frame& frame)
{
    return frame.file + ":" + frame.line + Words("in-function", {NameOf(frame.function)});
}

using Frames = std::vector<Frame>;
using FrameAt = Frames::const_iterator;

// The learner's first frame; without one, the project's first (a test's).
FrameAt FirstLearners(const Frames& frames)
{
    const auto learners = std::find_if(frames.begin(), frames.end(), IsLearners);
    return learners != frames.end() ? learners : std::find_if(frames.begin(), frames.end(), IsProjects);
}

// "model/Resume.cpp:20 in Resume::~Resume, called from app/main.cpp:50 in
// main": the frame and the first frame of the learner's that called it (a
// test that called it is the test's story, not the learner's).
std::string WhereFrom(const Frames& frames, FrameAt at)
{
    if (at == frames.end()) {
        return Words("outside-the-project");
    }
    const auto caller = std::find_if(std::next(at), frames.end(), IsLearners);
    return caller == frames.end() ? Named(*at) : Words("called-from", {Named(*at), Named(*caller)});
}

std::string CodeAt(const SourceLines& source, const Frame& frame)
{
    return source && !frame.file.empty() ? source(frame.file, frame.line) : "";
}

// A frame at a class's first line runs what the compiler wrote for it (a
// copy constructor, a destructor): the learner's statement is the next of
// their frames, which called it.
FrameAt Written(const Frames& frames, FrameAt at, const SourceLines& source)
{
    const auto isClassLine = [&source](const Frame& frame) {
        const std::string code = CodeAt(source, frame);
        return StartsWith(code, "class ") || StartsWith(code, "struct ");
    };
    if (at == frames.end() || !isClassLine(*at)) {
        return at;
    }
    const auto next = std::find_if(std::next(at), frames.end(), IsLearners);
    return next == frames.end() ? at : next;
}

// A statement of the learner's: "`delete b;` at app/main.cpp:51 in main",
// or only the place where its text cannot be read.
std::string Statement(const Frames& frames, FrameAt at, const SourceLines& source)
{
    at = Written(frames, at, source);
    const std::string where = WhereFrom(frames, at);
    const std::string code = at == frames.end() ? "" : CodeAt(source, *at);
    // A closing brace runs the destructors of the block's locals: a
    // std::unique_ptr's, say, which deletes what it holds.
    if (code == "}") {
        return Words("block-end", {where});
    }
    return code.empty() ? where : Words("statement", {code, where});
}

// What tells a mistake's place apart: the learner's statement; all places
// in the tests' own code are one, since what the learner did is the same.
std::string PlaceKey(FrameAt at, const Frames& frames)
{
    return at == frames.end() ? "?" : IsLearners(*at) ? at->file + ":" + at->line : "tests";
}

bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Where `word` stands in `code` as a whole word, from `from` on; npos if
// it does not.
std::size_t WordAt(const std::string& code, std::string_view word, std::size_t from = 0)
{
    for (std::size_t at = code.find(word, from); at != std::string::npos; at = code.find(word, at + 1)) {
        const bool starts = at == 0 || !IsWordCharacter(code[at - 1]);
        const bool ends = at + word.size() == code.size() || !IsWordCharacter(code[at + word.size()]);
        if (starts && ends) {
            return at;
        }
    }
    return std::string::npos;
}

// The name that starts at `at` after any spaces: "Resume" of "  Resume(".
std::string NameFrom(const std::string& code, std::size_t at, bool qualified)
{
    at = code.find_first_not_of(' ', at);
    std::size_t end = at;
    while (end < code.size() && (IsWordCharacter(code[end]) || (qualified && code[end] == ':'))) {
        ++end;
    }
    return at == std::string::npos || end == at || std::isdigit(static_cast<unsigned char>(code[at])) != 0
               ? ""
               : code.substr(at, end - at);
}

bool HoldsDelete(const std::string& code)
{
    return WordAt(code, "delete") != std::string::npos;
}

// A frame's line as a number; 0 when it holds none.
int LineNumber(const Frame& frame)
{
    const bool number = !frame.line.empty() && std::all_of(frame.line.begin(), frame.line.end(),
                                                           [](unsigned char c) { return std::isdigit(c) != 0; });
    return number ? std::stoi(frame.line) : 0;
}

// What a statement gives `name`, where `name` first stands in it: nothing
// (a use, a call, a comparison), a null pointer ("p = nullptr;"), or some
// other value ("p = new ...;").
enum class Assigned { Nothing, Null, Value };
Assigned AssignmentTo(const std::string& code, const std::string& name)
{
    const std::size_t at = WordAt(code, name);
    const std::size_t sign = at == std::string::npos ? at : code.find_first_not_of(' ', at + name.size());
    if (sign == std::string::npos || code.compare(sign, 2, "= ") != 0) {
        return Assigned::Nothing;
    }
    constexpr std::string_view kNull = "= nullptr";
    return code.compare(sign, kNull.size(), kNull) == 0 ? Assigned::Null : Assigned::Value;
}

// Line `at` of a file as a statement of the learner's, with its place.
std::string StatementAt(const std::string& code, const std::string& file, int at)
{
    return Words("statement", {code, file + ":" + std::to_string(at)});
}

// The learner's statement that deleted an object: the first of their
// frames whose line holds a delete, or their first frame.
FrameAt DeleteStatement(const Frames& frames, const SourceLines& source)
{
    const auto deleting = std::find_if(frames.begin(), frames.end(), [&source](const Frame& frame) {
        return IsProjects(frame) && HoldsDelete(CodeAt(source, frame));
    });
    return deleting != frames.end() ? deleting : FirstLearners(frames);
}

// The class whose object a `new` on the line makes: "Resume" for
// "b = new Resume(*a);", empty when the line makes none.
std::string ClassMadeOn(const std::string& code)
{
    std::size_t at = WordAt(code, "new");
    if (at == std::string::npos) {
        return "";
    }
    at += 3;
    // A placement new's arguments come first.
    const std::size_t open = code.find_first_not_of(' ', at);
    if (open != std::string::npos && code[open] == '(') {
        at = code.find(')', open);
        at = at == std::string::npos ? code.size() : at + 1;
    }
    const std::string name = NameFrom(code, at, true);
    const std::size_t last = name.rfind("::");
    return last == std::string::npos ? name : name.substr(last + 2);
}

// "Resume" for "Resume::~Resume()".
std::string ClassOfDestructor(const std::string& function)
{
    const std::string name = NameOf(function);
    const std::size_t tilde = name.rfind("::~");
    if (tilde == std::string::npos) {
        return "";
    }
    const std::string scope = name.substr(0, tilde);
    const std::size_t last = scope.rfind("::");
    return last == std::string::npos ? scope : scope.substr(last + 2);
}

// The learner's last frame in a stack: the statement of theirs (main's,
// say) that the rest of their frames ran for.
FrameAt LastLearners(const Frames& frames)
{
    const auto first = FirstLearners(frames);
    const auto last = std::find_if(frames.rbegin(), frames.rend(), IsLearners);
    return last == frames.rend() || last.base() - 1 < first ? first : last.base() - 1;
}

}  // namespace

// Where an object was made: the learner's statement that asked for it, and
// the statement of theirs that made it, when that is another.
std::string MadeBy(const std::vector<Frame>& made, const SourceLines& source)
{
    const auto first = Written(made, FirstLearners(made), source);
    const auto last = LastLearners(made);
    std::string asked = Statement(made, last, source);
    if (first == last || first == made.end()) {
        return asked;
    }
    const auto named = [&source](const Frame& frame) {
        const std::string code = CodeAt(source, frame);
        return code.empty() ? Named(frame) : Words("statement", {code, Named(frame)});
    };
    // The learner's statements between the two, outermost first: a call
    // they added on the way is a statement of theirs too. A chain of more
    // than two of them is cut to its two outermost.
    constexpr int kMiddle = 2;
    int said = 0;
    for (auto middle = std::make_reverse_iterator(last); middle.base() - 1 > first && said < kMiddle; ++middle) {
        if (IsLearners(*middle) && Written(made, middle.base() - 1, source) == middle.base() - 1) {
            asked = Words("through", {asked, named(*middle)});
            ++said;
        }
    }
    return Words("through", {asked, named(*first)});
}

namespace {

void AddMadeAt(Mistake& mistake, const Frames& made, const SourceLines& source)
{
    if (!made.empty()) {
        mistake.details.push_back({"made-at", {MadeBy(made, source)}});
    }
}

// The line of the report that holds `words`, from its start.
std::string LineHolding(const std::string& report, std::string_view words)
{
    const std::size_t at = report.find(words);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = report.rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return report.substr(from, report.find('\n', at) - from);
}

// The text between `opening` (which ends in a quote) and the next quote.
std::string QuotedAfter(const std::string& report, std::string_view opening)
{
    const std::size_t at = report.find(opening);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + opening.size();
    const std::size_t end = report.find('\'', from);
    return end == std::string::npos ? "" : report.substr(from, end - from);
}

const Stack* StackTitled(const std::vector<Stack>& stacks, std::string_view words)
{
    const auto found = std::find_if(stacks.begin(), stacks.end(), [words](const Stack& stack) {
        return stack.title.find(words) != std::string::npos;
    });
    return found == stacks.end() ? nullptr : &*found;
}

Frames FramesTitled(const std::vector<Stack>& stacks, std::string_view words)
{
    const Stack* stack = StackTitled(stacks, words);
    return stack == nullptr ? Frames{} : stack->frames;
}

std::string KindOf(const std::string& report)
{
    const std::string summary = "SUMMARY: AddressSanitizer: ";
    const std::size_t at = report.find(summary);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + summary.size();
    return report.substr(from, report.find_first_of(" \n\r", from) - from);
}

// A statement where a mistake happened, and the key that tells it apart.
Mistake At(std::string kind, const Frames& frames, FrameAt at, const SourceLines& source,
           std::vector<std::string> more = {})
{
    Mistake mistake;
    mistake.values.push_back(Statement(frames, at, source));
    mistake.values.insert(mistake.values.end(), more.begin(), more.end());
    mistake.key = kind + " " + PlaceKey(at, frames);
    mistake.kind = std::move(kind);
    return mistake;
}

// Whether text holds the pattern with which the sanitized build fills each
// local variable until it is set (-ftrivial-auto-var-init=pattern): bytes
// of 0xfe with GCC, of 0xaa with Clang, in a pointer's eight.
bool HoldsLocalsPattern(const std::string& text)
{
    const std::string lowered = Lowered(text);
    return lowered.find("fefefefefefefefe") != std::string::npos ||
           lowered.find("aaaaaaaaaaaaaaaa") != std::string::npos;
}

// For a null pointer used by the learner's outermost statement, "p->...;":
// whether no statement before it in that function's file gives `p` an
// object (an assignment to another pointer, written where `p` was meant,
// leaves it null). Empty when one does, or when the statement names none.
std::string NeverAssigned(const Frames& frames, const SourceLines& source)
{
    const auto last = LastLearners(frames);
    const std::string code = last == frames.end() ? "" : CodeAt(source, *last);
    std::string pointer = NameFrom(code, 0, false);
    if (pointer.empty() || code.compare(pointer.size(), 2, "->") != 0 || LineNumber(*last) == 0) {
        return "";
    }
    for (int at = LineNumber(*last) - 1; at > 0; --at) {
        if (AssignmentTo(source(last->file, std::to_string(at)), pointer) == Assigned::Value) {
            return "";
        }
    }
    return pointer;
}

// A bad pointer's use, told from the learner's outermost statement through
// each of theirs on the way to the use: the pointer was read at one of them.
Mistake UsedThrough(std::string kind, const Frames& frames, FrameAt at, const SourceLines& source)
{
    const bool null = kind == "null-used";
    Mistake mistake = At(std::move(kind), frames, at, source);
    mistake.values.front() = MadeBy(frames, source);
    const std::string unset = null && source ? NeverAssigned(frames, source) : "";
    if (!unset.empty()) {
        mistake.details.push_back({"never-assigned", {unset}});
    }
    return mistake;
}

// The pointer that a delete statement deletes through: "b" for "delete b;".
std::string DeletedThrough(const std::string& code)
{
    std::size_t at = WordAt(code, "delete");
    if (at == std::string::npos) {
        return "";
    }
    at = code.find_first_not_of(' ', at + std::string_view("delete").size());
    if (at != std::string::npos && code[at] == '[') {
        at = code.find(']', at);
        at = at == std::string::npos ? code.size() : at + 1;
    }
    const std::string name = NameFrom(code, at, false);
    const std::size_t after =
        name.empty() ? std::string::npos : code.find_first_not_of(' ', code.find(name, at) + name.size());
    return after != std::string::npos && code[after] == ';' ? name : "";
}

// The last statement before `frame`'s line, in its file, that made one of
// two pointers the other ("c = b;"), with its place, as a statement; empty
// when there is none.
std::string AssignmentBetween(const std::string& one, const std::string& other, const Frame& frame,
                              const SourceLines& source)
{
    const auto spaceless = [](std::string code) {
        code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
        return code;
    };
    const std::string oneWay = one + "=" + other + ";";
    const std::string otherWay = other + "=" + one + ";";
    for (int at = LineNumber(frame) - 1; at > 0; --at) {
        const std::string code = source ? source(frame.file, std::to_string(at)) : "";
        const std::string bare = spaceless(code);
        if (bare == oneWay || bare == otherWay) {
            return StatementAt(code, frame.file, at);
        }
    }
    return "";
}

Mistake DeletedTwice(const Stacks& stacks, FrameAt second, const SourceLines& source)
{
    const auto first = DeleteStatement(stacks.freed, source);
    Mistake mistake = At("deleted-twice", stacks.access, second, source, {Statement(stacks.freed, first, source)});
    AddMadeAt(mistake, stacks.made, source);
    // Every second delete of what one delete freed is one mistake with it.
    mistake.key = "deleted-twice " + PlaceKey(first, stacks.freed);
    // Two pointers of one function that held the same object.
    const std::string again = second == stacks.access.end() ? "" : DeletedThrough(CodeAt(source, *second));
    const std::string before = first == stacks.freed.end() ? "" : DeletedThrough(CodeAt(source, *first));
    if (!again.empty() && !before.empty() && again != before && second->function == first->function) {
        const std::string assigned = AssignmentBetween(again, before, *second, source);
        mistake.details.push_back(assigned.empty() ? Detail{"same-object", {again + "\x1f" + before}}
                                                   : Detail{"same-object-after", {again, before, assigned}});
    }
    return mistake;
}

// The variable of a stack frame that an address lies in: "'local' (line
// 13)", as AddressSanitizer describes the frame, with its function.
struct Local {
    std::string name;
    std::string line;
    std::string function;
    std::string file;  // the function's, as the frame names it
};

Local LocalOf(const std::string& report, std::string_view root)
{
    Local local;
    const std::string variable = LineHolding(report, "<== Memory access");
    // "    [32, 40) 'local' (line 13) <== Memory access ..."
    const std::size_t open = variable.find('\'');
    const std::size_t close = open == std::string::npos ? open : variable.find('\'', open + 1);
    if (close != std::string::npos) {
        local.name = variable.substr(open + 1, close - open - 1);
        const std::string line = " (line ";
        if (variable.compare(close + 1, line.size(), line) == 0) {
            const std::size_t from = close + 1 + line.size();
            local.line = variable.substr(from, variable.find(')', from) - from);
        }
    }
    const Frames frame = FramesTitled(StacksOf(report, root), "in frame");
    if (!frame.empty()) {
        local.function = NameOf(frame.front().function);
        local.file = frame.front().file;
    }
    return local;
}

Mistake FromLocal(const std::string& kind, const std::string& report, std::string_view root, const Frames& access,
                  const SourceLines& source)
{
    const Local local = LocalOf(report, root);
    // A temporary has no name of its own: GCC calls it <unknown>, Clang
    // ref.tmp or agg.tmp.
    const bool temporary = local.name.empty() || local.name == "<unknown>" || StartsWith(local.name, "ref.tmp") ||
                           StartsWith(local.name, "agg.tmp") || StartsWith(local.name, "tmp");
    const std::string line = local.line.empty() ? "?" : local.line;
    const std::string place = local.file.empty() ? Words("its-line", {line}) : local.file + ":" + line;
    const std::string what = temporary ? local.line.empty() ? Words("a-temporary-in", {local.function})
                                                            : Words("a-temporary", {line, local.function})
                                       : Words("the-local", {local.name, local.function, place});
    Mistake mistake = At(kind, access, FirstLearners(access), source, {what});
    mistake.values.front() = MadeBy(access, source);
    // Every use of a local that is gone is one mistake: the code that let a
    // pointer to it outlive it (a Clone that returns &local, say).
    if (kind != "stack-buffer-overflow" && !temporary) {
        mistake.key = kind + " " + (local.file.empty() ? local.function : local.file) + ":" + line;
    }
    return mistake;
}

}  // namespace

std::string Relative(std::string file, std::string_view root)
{
    file = Slashed(std::move(file));
    std::string base = Slashed(std::string(root));
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    if (!base.empty() && Lowered(file.substr(0, base.size())) == Lowered(base)) {
        file.erase(0, base.size());
    }
    return file;
}

bool IsLearners(const Frame& frame)
{
    return StartsWith(frame.file, "model/") || StartsWith(frame.file, "app/");
}

std::vector<Stack> StacksOf(const std::string& report, std::string_view root)
{
    std::vector<Stack> stacks;
    std::string title;
    bool inStack = false;
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = std::min(report.find('\n', start), report.size());
        std::string line = report.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t in = line.find(" in ");
        const bool isFrame = first != std::string::npos && line[first] == '#' && in != std::string::npos;
        if (!isFrame) {
            title = first == std::string::npos ? title : line.substr(first);
            inStack = false;
            continue;
        }
        if (!inStack) {
            stacks.push_back({title, {}});
        }
        inStack = true;
        Frame frame;
        const std::size_t last = line.rfind(' ');
        frame.function = line.substr(in + 4, last > in + 4 ? last - in - 4 : std::string::npos);
        const std::string location = last > in + 4 ? line.substr(last + 1) : "";
        // FILE:LINE[:COLUMN], where FILE may start with a drive ("C:\...");
        // a frame without a line has "(module+0x...)".
        const bool drive =
            location.size() > 2 && std::isalpha(static_cast<unsigned char>(location[0])) != 0 && location[1] == ':';
        const std::size_t colon = location.find(':', drive ? 2 : 0);
        if (colon != std::string::npos && !location.empty() && location[0] != '(') {
            frame.file = Relative(location.substr(0, colon), root);
            const std::string rest = location.substr(colon + 1);
            frame.line = rest.substr(0, rest.find(':'));
        }
        stacks.back().frames.push_back(std::move(frame));
    }
    return stacks;
}

std::string Where(const std::vector<Frame>& frames)
{
    const auto first = FirstLearners(frames);
    return first == frames.end() ? "" : WhereFrom(frames, first);
}

Mistake FromUseAfterDelete(const Stacks& stacks, const SourceLines& source)
{
    // A delete runs the destructor first, which reads the object: an object
    // deleted again is read in its own destructor. The destructor's is the
    // class that the made-at line's new made, or one that cannot be read.
    const auto made = FirstLearners(stacks.made);
    const std::string madeClass = made == stacks.made.end() ? "" : ClassMadeOn(CodeAt(source, *made));
    const auto destructor = std::find_if(stacks.access.begin(), stacks.access.end(), [&madeClass](const Frame& frame) {
        const std::string destroyed = ClassOfDestructor(frame.function);
        return !destroyed.empty() && (madeClass.empty() || destroyed == madeClass);
    });
    if (destructor != stacks.access.end()) {
        const auto caller = std::find_if(std::next(destructor), stacks.access.end(), IsProjects);
        if (caller != stacks.access.end() && HoldsDelete(CodeAt(source, *caller))) {
            return DeletedTwice(stacks, caller, source);
        }
    }
    const auto deleting = DeleteStatement(stacks.freed, source);
    Mistake mistake = At("used-after-delete", stacks.access, FirstLearners(stacks.access), source,
                         {Statement(stacks.freed, deleting, source)});
    mistake.values.front() = MadeBy(stacks.access, source);
    AddMadeAt(mistake, stacks.made, source);
    // Each use of what one delete freed is one mistake: the pointers that
    // still point to it, or that delete, told once.
    mistake.key = "used-after-delete " + PlaceKey(deleting, stacks.freed);
    return mistake;
}

Mistake FreedNotDeleted(const Stacks& stacks, const SourceLines& source)
{
    Mistake mistake = At("freed-not-deleted", stacks.freed, FirstLearners(stacks.freed), source);
    AddMadeAt(mistake, stacks.made, source);
    return mistake;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one branch for each kind of report
Mistake FromAddressReportAlone(const std::string& report, std::string_view root, const SourceLines& source)
{
    const std::string kind = KindOf(report);
    const std::vector<Stack> stacks = StacksOf(report, root);
    Stacks three;
    three.access = stacks.empty() ? Frames{} : stacks.front().frames;
    three.freed = FramesTitled(stacks, "freed by thread");
    three.made = FramesTitled(stacks, "allocated by thread");
    const auto at = FirstLearners(three.access);
    if (kind == "heap-use-after-free") {
        return FromUseAfterDelete(three, source);
    }
    if (kind == "double-free") {
        return DeletedTwice(three, DeleteStatement(three.access, source), source);
    }
    if (kind == "alloc-dealloc-mismatch") {
        const std::string pair = LineHolding(report, " vs ");
        const bool newMade = pair.find("(operator new vs") != std::string::npos;
        const bool arrayMade = pair.find("(operator new [] vs") != std::string::npos;
        const char* form = pair.find("vs free") != std::string::npos                ? "freed-not-deleted"
                           : newMade && pair.find("delete []") != std::string::npos ? "delete-array-of-one"
                           : arrayMade && pair.find("delete)") != std::string::npos ? "delete-one-of-array"
                                                                                    : "wrong-delete";
        Mistake mistake = At(form, three.access, DeleteStatement(three.access, source), source);
        AddMadeAt(mistake, three.made, source);
        return mistake;
    }
    if (kind == "heap-buffer-overflow") {
        // delete[] first reads the count of an array's elements, which lies
        // just before the array: given what plain new made, it reads before
        // the object.
        const bool before = report.find("to the left of") != std::string::npos;
        const auto deleteArray = std::find_if(three.access.begin(), three.access.end(), [&source](const Frame& frame) {
            const std::string code = IsProjects(frame) ? CodeAt(source, frame) : "";
            return code.find("delete[]") != std::string::npos || code.find("delete []") != std::string::npos;
        });
        Mistake mistake = deleteArray != three.access.end()
                              ? At("delete-array-of-one", three.access, deleteArray, source)
                              : At(before ? "before-an-object" : "past-an-object", three.access, at, source);
        AddMadeAt(mistake, three.made, source);
        return mistake;
    }
    if (kind == "stack-use-after-return" || kind == "stack-use-after-scope" || kind == "stack-buffer-overflow") {
        return FromLocal(kind, report, root, three.access, source);
    }
    if (kind == "global-buffer-overflow") {
        const std::string name = QuotedAfter(report, "global variable '");
        return At(kind, three.access, at, source, {name.empty() ? "?" : name});
    }
    // A bus error is a bad access too, of an address that no page can hold.
    if (kind == "SEGV" || kind == "BUS") {
        // AddressSanitizer fills each new block with 0xbe: a pointer read
        // from one that was never set holds that pattern.
        if (report.find("bebebebebebe") != std::string::npos) {
            return UsedThrough("never-set", three.access, at, source);
        }
        if (HoldsLocalsPattern(report)) {
            return UsedThrough("never-set-local", three.access, at, source);
        }
        if (report.find("address points to the zero page") != std::string::npos) {
            return UsedThrough("null-used", three.access, at, source);
        }
        return UsedThrough("bad-pointer", three.access, at, source);
    }
    if (kind == "new-delete-type-mismatch" || kind == "bad-free" || kind == "stack-overflow") {
        return At(kind, three.access, kind == "stack-overflow" ? at : DeleteStatement(three.access, source), source);
    }
    return At("found-by-address", three.access, at, source, {kind.empty() ? "?" : kind});
}

namespace {

// Where an address that is no object of the heap lies, as a detail: a
// global or static variable, with where it is defined, or a local one.
void AddWhereTheAddressIs(Mistake& mistake, const std::string& report, std::string_view root)
{
    // "... global variable 'copy' defined in 'model/WorkExperience.cpp:28:28' (0x...) of size 72"
    const std::string name = QuotedAfter(report, "global variable '");
    const std::string defined = QuotedAfter(report, "' defined in '");
    if (!name.empty()) {
        const std::size_t colon = defined.find(':', defined.size() > 2 && defined[1] == ':' ? 2 : 0);
        const std::string file = defined.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : defined.substr(colon + 1);
        const std::string line = rest.substr(0, rest.find(':'));
        const std::string place = Relative(file, root) + (line.empty() ? "" : ":" + line);
        mistake.details.push_back({"a-global", {name + "\x1f" + place}});
        // Every delete of one static is one mistake: the code that hands the
        // static out as if new had made it.
        mistake.key = "bad-free of " + name + " " + place;
        return;
    }
    if (report.find("is located in stack of thread") != std::string::npos) {
        const Local local = LocalOf(report, root);
        if (!local.name.empty()) {
            mistake.details.push_back({"a-local", {local.name + "\x1f" + local.function}});
        }
    }
}

}  // namespace

Mistake FromAddressReport(const std::string& report, std::string_view root, const SourceLines& source)
{
    Mistake mistake = FromAddressReportAlone(report, root, source);
    // A delete of what no new made: say what it was.
    if (mistake.kind == "bad-free") {
        AddWhereTheAddressIs(mistake, report, root);
    }
    // A pointer to nothing, or what the reading cannot name, is most often
    // what an earlier mistake left behind (a write past an object's end
    // that overwrote a pointer, say).
    if (mistake.kind == "bad-pointer" || mistake.kind == "found-by-address") {
        mistake.order = " ";
    }
    return mistake;
}

namespace {

// The line that opens the block that line `at` of `file` stands in ("try {",
// "if (printed) {", "for (...) {"), and its number in `openedAt`; empty for
// none found.
std::string BlockOpener(const std::string& file, int at, const SourceLines& source, int* openedAt)
{
    int depth = 0;
    for (int above = at - 1; above > 0; --above) {
        std::string code = source(file, std::to_string(above));
        // From the line's end, so that "} catch (...) {" opens a block.
        for (auto c = code.rbegin(); c != code.rend(); ++c) {
            depth += *c == '}' ? 1 : *c == '{' ? -1 : 0;
            if (depth < 0) {
                *openedAt = above;
                return code;
            }
        }
    }
    return "";
}

// Why the delete at line `deleted` of `file` did not run for an object
// that the statement at line `made` made: the block it stands in (a try,
// which an exception left before it; an if, whose condition was false), or
// a return between the two; said as unknown where none of them is there.
Detail NotRun(const std::string& file, int made, int deleted, const SourceLines& source)
{
    const auto line = [&](int at) { return source(file, std::to_string(at)); };
    const std::string deleting = StatementAt(line(deleted), file, deleted);
    int opened = 0;
    const std::string code = BlockOpener(file, deleted, source, &opened);
    if (StartsWith(code, "try")) {
        return {"delete-in-try", {deleting, file + ":" + std::to_string(opened)}};
    }
    if (StartsWith(code, "} catch") || StartsWith(code, "catch")) {
        return {"delete-in-catch", {deleting, file + ":" + std::to_string(opened)}};
    }
    if (StartsWith(code, "if") || StartsWith(code, "} else")) {
        return {"delete-in-if", {deleting, StatementAt(code, file, opened)}};
    }
    for (int at = made + 1; at < deleted; ++at) {
        if (StartsWith(line(at), "return")) {
            return {"delete-after-return", {deleting, StatementAt(line(at), file, at)}};
        }
    }
    return {"delete-not-run", {deleting}};
}

// For an object that a statement "p = ...;" gave to a pointer: the next
// statement of the same file that gives `p` another object before any
// `delete p;`, which leaves the first with nothing to delete it; empty
// when there is none.
Detail Overwritten(const Frame& frame, const SourceLines& source)
{
    const std::string code = CodeAt(source, frame);
    const std::string pointer = NameFrom(code, 0, false);
    const auto startsAssigning = [&pointer](const std::string& statement) {
        return !pointer.empty() && NameFrom(statement, 0, false) == pointer &&
               AssignmentTo(statement, pointer) != Assigned::Nothing;
    };
    if (!startsAssigning(code) || LineNumber(frame) == 0) {
        return {};
    }
    constexpr int kLinesRead = 200;  // further than any function of the learner's runs
    const int first = LineNumber(frame);
    // A statement in a loop gives the pointer another object each time.
    int loopAt = 0;
    const std::string opener = BlockOpener(frame.file, first, source, &loopAt);
    if (StartsWith(opener, "for") || StartsWith(opener, "while") || StartsWith(opener, "do")) {
        return {"overwritten-in-loop",
                {StatementAt(code, frame.file, first) + "\x1f" + pointer, StatementAt(opener, frame.file, loopAt)}};
    }
    for (int at = first + 1; at <= first + kLinesRead; ++at) {
        const std::string later = source(frame.file, std::to_string(at));
        // A delete of the pointer that the object leaked past: it did not
        // run for this object (an if, a return or an exception before it).
        if (HoldsDelete(later) && DeletedThrough(later) == pointer) {
            return NotRun(frame.file, first, at, source);
        }
        if (startsAssigning(later)) {
            return {"overwritten", {StatementAt(later, frame.file, at) + "\x1f" + pointer}};
        }
    }
    return {};
}

// What stands between the parenthesis that opens at `open` and the one that
// closes it: "new WorkExperience()" of "work(new WorkExperience())".
std::string Parenthesized(const std::string& code, std::size_t open)
{
    std::size_t close = open;
    for (int depth = 0; close < code.size(); ++close) {
        depth += code[close] == '(' ? 1 : code[close] == ')' ? -1 : 0;
        if (depth == 0) {
            break;
        }
    }
    return code.substr(open + 1, close - open - 1);
}

// The member that a constructor's initializer gives a new object to:
// "work" of "Resume::Resume(...) : name(...), work(new WorkExperience()) {}";
// empty when the line initializes none with something made.
std::string MemberInitialized(const std::string& code)
{
    for (const char* lead : {": ", ", "}) {
        for (std::size_t at = code.find(lead); at != std::string::npos; at = code.find(lead, at + 1)) {
            std::string member = NameFrom(code, at + 2, false);
            const std::size_t open = at + 2 + member.size();
            if (member.empty() || open >= code.size() || code[open] != '(') {
                continue;
            }
            const std::string argument = Parenthesized(code, open);
            if (WordAt(argument, "new") != std::string::npos || argument.find("Clone()") != std::string::npos) {
                return member;
            }
        }
    }
    return "";
}

// For an object that a member was given where it was made: a statement of
// the same file that gives that member another object and deletes none,
// which loses the one it held; with the member's name. Empty when there is
// none: a correct model assigns its owning member nowhere.
std::string MemberOverwritten(const Frames& made, const SourceLines& source)
{
    constexpr int kLinesRead = 400;  // further than any file of the learner's runs
    for (const Frame& frame : made) {
        const std::string member = IsLearners(frame) ? MemberInitialized(CodeAt(source, frame)) : "";
        if (member.empty()) {
            continue;
        }
        for (int at = 1; at <= kLinesRead; ++at) {
            const std::string code = source(frame.file, std::to_string(at));
            const Assigned assigned = AssignmentTo(code, member);
            // "= nullptr" loses nothing just after a delete of the member.
            const bool deletedJustBefore =
                assigned == Assigned::Null && DeletedThrough(source(frame.file, std::to_string(at - 1))) == member;
            if (assigned != Assigned::Nothing && !deletedJustBefore && std::to_string(at) != frame.line &&
                !HoldsDelete(code)) {
                return StatementAt(code, frame.file, at) + "\x1f" + member;
            }
        }
    }
    return "";
}

// For an object that a member was given where it was made: the destructor
// of that member's class, where it deletes no such member, which loses the
// object when its holder is deleted; with the member's name. Empty where
// the destructor deletes it, or is not found.
Detail MemberNotDeleted(const Frames& made, const SourceLines& source)
{
    constexpr int kLinesRead = 400;  // further than any file of the learner's runs
    for (const Frame& frame : made) {
        const std::string member = IsLearners(frame) ? MemberInitialized(CodeAt(source, frame)) : "";
        const std::string function = NameOf(frame.function);
        const std::size_t scope = function.rfind("::");
        if (member.empty() || scope == std::string::npos) {
            continue;
        }
        const std::string named = function.substr(0, scope);
        const std::string destructor = named + "::~" + named.substr(named.rfind(':') + 1) + "(";
        for (int at = 1; at <= kLinesRead; ++at) {
            const std::string code = source(frame.file, std::to_string(at));
            if (code.find(destructor) == std::string::npos) {
                continue;
            }
            for (int in = at + 1; in <= at + kLinesRead; ++in) {
                const std::string body = source(frame.file, std::to_string(in));
                if (HoldsDelete(body) && DeletedThrough(body) == member) {
                    return {};
                }
                if (StartsWith(body, "}")) {
                    break;
                }
            }
            return {"member-not-deleted", {StatementAt(code, frame.file, at) + "\x1f" + member}};
        }
    }
    return {};
}

// Whether the statement at `last` held the object that `made` made itself:
// the class that the first `new` of the stack makes is named in it ("b =
// static_cast<Resume*>(...)" holds a Resume it gets, not the entry that
// the Resume holds). Where no `new` is read, it is taken to.
bool HeldByTheStatement(const Frames& made, FrameAt last, const SourceLines& source)
{
    const auto first = FirstLearners(made);
    const std::string code = first == made.end() ? "" : CodeAt(source, *first);
    const std::size_t made_at = WordAt(code, "new");
    if (made_at == std::string::npos) {
        return true;
    }
    const std::string named = NameFrom(code, made_at + 3, true);
    return named.empty() || WordAt(CodeAt(source, *last), named.substr(named.rfind(':') + 1)) != std::string::npos;
}

}  // namespace

Mistake Leaked(const std::vector<Frame>& made, bool direct, const SourceLines& source)
{
    const auto last = LastLearners(made);
    Mistake mistake = At(direct ? "leak" : "leak-held", made, last, source);
    mistake.values.front() = MadeBy(made, source);
    mistake.key = "leak " + PlaceKey(FirstLearners(made), made);
    // A member given another object loses the one it held, whichever
    // statement made that: one mistake, told once, at the assignment. The
    // delete of the résumé that held it did run then.
    const std::string lost = source ? MemberOverwritten(made, source) : "";
    if (!lost.empty()) {
        mistake.details.push_back({"member-overwritten", {lost}});
        mistake.key = "member-overwritten " + lost.substr(0, lost.find('\x1f'));
    } else if (Detail kept = source ? MemberNotDeleted(made, source) : Detail{}; !kept.kind.empty()) {
        // Each object that the destructor leaves is one mistake.
        mistake.key = kept.kind + " " + kept.values.front();
        mistake.details.push_back(std::move(kept));
    } else if (direct && last != made.end() && source && HeldByTheStatement(made, last, source)) {
        Detail overwritten = Overwritten(*last, source);
        // What kept a delete from running is one mistake for every object
        // that it left: the deletes of a try that memory ran out in, say.
        if (overwritten.kind != "delete-not-run" && overwritten.values.size() == 2) {
            mistake.key = overwritten.kind + " " + overwritten.values[1];
        }
        if (!overwritten.kind.empty()) {
            mistake.details.push_back(std::move(overwritten));
        }
    }
    // Those that nothing held first, then in the order of the learner's
    // statements that made them.
    mistake.order = direct ? "0 " : "1 ";
    if (last != made.end()) {
        constexpr std::size_t kDigits = 8;  // a line number, padded so that text order is number order
        mistake.order +=
            last->file + ":" + std::string(kDigits - std::min(kDigits, last->line.size()), '0') + last->line;
    }
    return mistake;
}

void AddLeak(std::vector<Mistake>& leaks, Mistake leak)
{
    const auto known =
        std::find_if(leaks.begin(), leaks.end(), [&leak](const Mistake& other) { return other.key == leak.key; });
    if (known == leaks.end()) {
        leaks.push_back(std::move(leak));
    } else if (leak.order < known->order) {
        *known = std::move(leak);
    }
}

void SortLeaks(std::vector<Mistake>& leaks)
{
    std::stable_sort(leaks.begin(), leaks.end(), [](const Mistake& a, const Mistake& b) { return a.order < b.order; });
}

std::vector<Mistake> FromLeakReport(const std::string& report, std::string_view root, const SourceLines& source)
{
    std::vector<Mistake> direct;
    std::vector<Mistake> indirect;
    for (const Stack& stack : StacksOf(report, root)) {
        const bool isDirect = StartsWith(stack.title, "Direct leak");
        if (!isDirect && !StartsWith(stack.title, "Indirect leak")) {
            continue;
        }
        AddLeak(isDirect ? direct : indirect, Leaked(stack.frames, isDirect, source));
    }
    // An object held only by leaked ones is lost with them: where one that
    // nothing held is told, the mistake is told once, at that one.
    if (direct.empty()) {
        direct = std::move(indirect);
    }
    SortLeaks(direct);
    return direct;
}

Mistake FromUndefinedBehaviour(const std::string& kind, const std::string& message, const std::string& address,
                               const std::vector<Frame>& stack, const SourceLines& source)
{
    const auto at = FirstLearners(stack);
    if (address.find("bebebebe") != std::string::npos || message.find("bebebebe") != std::string::npos) {
        return UsedThrough("never-set", stack, at, source);
    }
    if (HoldsLocalsPattern(address) || HoldsLocalsPattern(message)) {
        return UsedThrough("never-set-local", stack, at, source);
    }
    if (kind == "null-pointer-use" || message.find("null pointer") != std::string::npos) {
        return UsedThrough("null-used", stack, at, source);
    }
    return At("found-by-undefined", stack, at, source, {message});
}

}  // namespace sanitizer_reading
