#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A sanitizer's report read back as the learner's mistake: what the
// learner did ("deleted twice"), at which of their statements in model/ or
// app/, and where the object was made and first deleted. It reads the text
// of a report as AddressSanitizer and LeakSanitizer print it (GCC's, Clang's
// and MSVC's, whose paths have drive letters and backslashes), and the
// lines of the learner's files, so that it can be tested with report text
// alone (tests/SanitizerReadingTest.cpp).
namespace sanitizer_reading {

// One frame of a stack: "#2 0x55d0 in Resume::~Resume() model/Resume.cpp:21:5".
struct Frame {
    std::string function;
    std::string file;  // relative to the project's root, with '/', where it lies inside
    std::string line;
};

struct Stack {
    std::string title;  // the line before the frames
    std::vector<Frame> frames;
};

// A file name relative to `root` when it lies inside it, whatever the case
// of its letters and the direction of its slashes; with '/' throughout.
std::string Relative(std::string file, std::string_view root);

// The frames of each stack that a report's text holds.
std::vector<Stack> StacksOf(const std::string& report, std::string_view root);

// Whether a frame lies in the learner's files, model/ or app/.
bool IsLearners(const Frame& frame);

// "model/Resume.cpp:21 in Resume::~Resume, called from app/main.cpp:51 in
// main": the first frame in the learner's files and the frame of the
// project's that called it; empty without one.
std::string Where(const std::vector<Frame>& frames);

// The text of a line of one of the project's files ("app/main.cpp", 51),
// without its indentation; empty when it cannot be read.
using SourceLines = std::function<std::string(const std::string& file, const std::string& line)>;

// Where an object was made, from the stack that made it: the learner's
// statement that asked for it, through the statement of theirs that made
// it, where that is another one.
std::string MadeBy(const std::vector<Frame>& made, const SourceLines& source);

// A mistake in the learner's terms: `kind` is a key of the words' table,
// `values` fill its slots, `key` tells it apart from other findings, and
// `details` are further lines, each a key of the table and its values.
struct Detail {
    std::string kind;
    std::vector<std::string> values;
};
struct Mistake {
    std::string kind;
    std::vector<std::string> values;
    std::string key;
    std::vector<Detail> details;
    // How a leak is told among others: "0 " when nothing held it, "1 " when
    // another leaked object did, then where the learner's own statement
    // stands ("app/main.cpp:00000029"). A bad pointer's is " ": after the
    // mistakes that name what went wrong, which may have made the pointer
    // bad, and before the leaks. Empty for other mistakes.
    std::string order;
};

// Adds a leak to a list that tells each mistake once: a leak of a mistake
// already there is told at whichever of the two objects came first.
void AddLeak(std::vector<Mistake>& leaks, Mistake leak);

// Leaks in the order to tell them: those that nothing pointed to first,
// each kind in the order of the learner's statements that made them.
void SortLeaks(std::vector<Mistake>& leaks);

// The mistake that AddressSanitizer's report names.
Mistake FromAddressReport(const std::string& report, std::string_view root, const SourceLines& source);

// A stack that the report has not printed, read by the sanitizer's own
// interface: where a block was made and freed, and where the access was.
struct Stacks {
    std::vector<Frame> access;
    std::vector<Frame> freed;
    std::vector<Frame> made;
};

// The mistake that a use of a deleted object is, from its stacks: a second
// delete when the object's destructor ran again, a use otherwise.
Mistake FromUseAfterDelete(const Stacks& stacks, const SourceLines& source);

// An object made where `made` says and never deleted; `direct` when
// nothing pointed to it any more, rather than only another leaked object.
Mistake Leaked(const std::vector<Frame>& made, bool direct, const SourceLines& source);

// Each leak that LeakSanitizer's report names, the blocks that nothing
// pointed to (direct leaks) first.
std::vector<Mistake> FromLeakReport(const std::string& report, std::string_view root, const SourceLines& source);

// The mistake that UndefinedBehaviorSanitizer's kind names, where `stack`
// was, about `address` (as "0x..." text).
Mistake FromUndefinedBehaviour(const std::string& kind, const std::string& message, const std::string& address,
                               const std::vector<Frame>& stack, const SourceLines& source);

// A pointer given to free that new made: no destructor ran.
Mistake FreedNotDeleted(const Stacks& stacks, const SourceLines& source);

}  // namespace sanitizer_reading
