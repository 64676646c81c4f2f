# shellcheck shell=bash
# The READMEs' shallow-copy experiment, done on a copy of the tree as it
# stands: what the READMEs say it shows, it shows. A failure says which
# expectation did not hold.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# ---- The shallow copy ----------------------------------------------------

# Made inside a copy of the tree: step 1's edit, README.md's shallow line
# in place of its deep one (see .ci/learner-edits.pl).
make_shallow() {
    learner_edit shallow
}

# Runs the shallow program (the shallow tree and its dev build made once in
# a run) with what it prints in FILE; program_status is its status.
program_status=""
shallow_program_output() {
    ensure_tree shallow make_shallow &&
        expect "the shallow program to build" ensure_tree_built shallow dev resume-clone &&
        { in_tree shallow build/dev/resume-clone </dev/null >"$1" 2>"$here/program.err"; program_status=$?; }
}

shallow_tests_built() {
    ensure_tree shallow make_shallow && expect "the shallow tree's tests to build" ensure_tree_built shallow dev
}

# 1. The shallow lines: every entry the last one set.
shallow_lines() {
    local last
    shallow_program_output "$here/shallow.out" &&
        last="$(sed -n 6p "$fixture")" &&
        LC_ALL=C sed "2s/.*/$last/;4s/.*/$last/" "$fixture" >"$here/expected.out" &&
        expect "the shallow program to print the six lines with lines 2 and 4 as line 6 (one shared entry)" \
            cmp "$here/expected.out" "$here/shallow.out"
}

# Then it crashes, with the status that README.md shows.
shallow_crash() {
    shallow_program_output "$here/shallow.out" &&
        expect "the shallow program to end with status 139, as README.md says (it ended with $program_status)" \
            [ "$program_status" -eq 139 ] &&
        expect "README.md to say 'exit status: 139'" grep -F 'exit status: 139' README.md
}

# 2. The test that tells the story fails, and its verdict is what both
# READMEs quote after its command, in their languages; what it prints is
# recorded for .ci/rewrite-readme-quotes.
story_test_words() {
    local status=0
    shallow_tests_built || return 1
    story_in README.md en-gcc in_english || status=1
    story_in README.zh-CN.md zh-gcc in_chinese || status=1
    return "$status"
}
# The verdict of the story's run in one language, against README's block.
story_in() {
    local readme="$1" key="$2" language="$3" claimed printed line
    claimed="$(awk -v after='ctest --preset dev -R PrintsTheSixLines' 'found && /^```text/ { inside = 1; next }
        inside && /^```/ { exit } inside { print } index($0, after) { found = 1 }' "$readme")"
    expect "$readme to quote the test's verdict in a text block after its command" [ -n "$claimed" ] &&
        expect "ctest --preset dev -R PrintsTheSixLines to fail on the shallow tree" \
            fails_into "$here/story-$key.log" in_tree shallow "$language" ctest --preset dev -R PrintsTheSixLines ||
        return 1
    printed="$(verdict_of "$here/story-$key.log")"
    while IFS= read -r line; do
        record_quote story "$key" "$line"
    done <<<"$printed"
    quotes_what_is_printed "$readme (the block after ctest --preset dev -R PrintsTheSixLines)" "$claimed" "$printed"
}
# The verdict that ends a ctest log: from the line after CTest's list of
# failed tests to CTest's own last words.
verdict_of() {
    awk '/^The following tests FAILED:/ { failed = 1; next } failed && /^\t/ { next }
         failed && /^Errors while running CTest/ { exit } failed && NF { on = 1 } on { print }' "$1"
}

# The whole suite fails without an empty optional or a leak claimed, names
# the use of the shared entry after its delete, and every test that failed
# said why in words.
shallow_suite() {
    expect "the tree of the learner's edits to configure" edited_tree_ready &&
        with_edit_in mistakes shallow shallow_suite_fails
}
shallow_suite_fails() {
    expect "the shallow tree's tests to build" in_tree mistakes cmake --build --preset dev &&
        expect "the whole suite to fail on the shallow tree" \
            fails_into "$here/suite.log" in_tree mistakes in_english ctest --preset dev &&
        expect "no report of an empty optional or a leak (a shallow copy is neither)" \
            fails grep -E 'nullopt|a leak' "$here/suite.log" &&
        expect "a report of blocks that the operation 'did not make were freed'" \
            grep -F 'did not make were freed' "$here/suite.log" &&
        expect "the shared entry named: '==AddressSanitizer== deleted twice'" \
            grep -F '==AddressSanitizer== deleted twice' "$here/suite.log" &&
        expect "every test that failed to have said why in words" failed_tests_said_why "$here/suite.log"
}

# Whether every test that failed or crashed in a ctest log said why in
# words: a failure of GoogleTest's, a sanitizer's words, the counting
# allocator's, or a test program's on a crash. ctest prints each test's
# output after the line with its result.
failed_tests_said_why() {
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
             if (failed && !said) { print "failed without a word: " name; silent = 1 }
             name = $4; failed = /\*\*\*(Failed|Exception)/; said = 0; seen += failed; next }
         /: Failure$|^==[A-Za-z]*Sanitizer== |^counting allocator: |^the test .* ended / { said = 1 }
         END { if (failed && !said) { print "failed without a word: " name; silent = 1 }
               if (!seen) { print "no test failed"; silent = 1 }; exit silent }' "$1"
}

# The experiment of the learners' notes (NOTES.md, the question on
# std::endl): "\n" in place of std::endl as well, and the piped lines die
# with the crash.
make_unflushed() {
    learner_edit unflushed
}
unflushed_lines_die() {
    local status
    ensure_tree unflushed make_unflushed &&
        expect "the unflushed shallow program to build" ensure_tree_built unflushed dev resume-clone &&
        { in_tree unflushed build/dev/resume-clone </dev/null >"$here/unflushed.out"; status=$?; } &&
        expect "the program to end with status 139 (it ended with $status)" [ "$status" -eq 139 ] &&
        expect "no line to reach the pipe" fails test -s "$here/unflushed.out" &&
        expect "NOTES.md to say that the pipe 'shows none of the six' lines" grep -F 'shows none of the six' NOTES.md
}

# 3. AddressSanitizer: a use after free in ~Resume, from delete b, of what
# delete a freed.
asan_story() {
    local delete_a delete_b
    delete_a="$(grep -n '^ *delete a;$' app/main.cpp | cut -d: -f1)"
    delete_b="$(grep -n '^ *delete b;$' app/main.cpp | cut -d: -f1)"
    ensure_tree shallow make_shallow &&
        expect "the shallow tree's sanitizer program to build" ensure_tree_built shallow ci-sanitize resume-clone &&
        expect "the sanitizer program to stop the shallow run" \
            fails_into "$here/asan.log" in_tree shallow build/ci-sanitize/resume-clone &&
        expect "AddressSanitizer to report a heap-use-after-free" \
            grep -F 'AddressSanitizer: heap-use-after-free' "$here/asan.log" &&
        expect "the bad access to be in Resume::~Resume()" grep -E "#0 .* in Resume::~Resume\(\)" "$here/asan.log" &&
        expect "it to come from delete b, app/main.cpp:$delete_b" \
            grep -E "#1 .* in main .*app/main.cpp:$delete_b\$" "$here/asan.log" &&
        expect "what it read to have been freed by delete a, app/main.cpp:$delete_a" \
            grep -E "#2 .* in main .*app/main.cpp:$delete_a\$" "$here/asan.log"
}

check --about "20 s" shallow-lines "tests check:learner-edits" \
    "the shallow copy prints the shallow lines, as README.md says" shallow_lines
check --about "1 s" shallow-crash "tests pinned check:learner-edits" \
    "the shallow copy then ends with status 139, as README.md says" shallow_crash
check --about "10 s" shallow-story-test "tests pinned check:learner-edits" \
    "on the shallow copy, the test that tells the story fails in the words README.md quotes, its crash included" \
    story_test_words
check --about "5 s" shallow-suite "tests check:learner-edits" \
    "on the shallow copy, the suite names the use after delete, claims no leak, and each failing test said why" \
    shallow_suite
check --about "5 s" unflushed "tests pinned check:learner-edits" \
    'with "\n" in place of std::endl, the shallow copy loses its piped lines, as NOTES.md says' unflushed_lines_die
check --about "5 s" asan-story "preset:ci-sanitize pinned check:learner-edits" \
    "AddressSanitizer tells the shallow copy's story: a use after free in ~Resume, from delete b, of what delete a freed" \
    asan_story
