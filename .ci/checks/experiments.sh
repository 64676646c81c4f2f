# shellcheck shell=bash
# The READMEs' experiments, each done on a copy of the tree as it stands:
# what the READMEs say an experiment shows, it shows. A failure says which
# expectation did not hold.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

in_tree() {
    (cd "$(tree_of "$1")" && "${@:2}")
}

# Runs a command that must fail, with what it prints in LOG; if it passes,
# shows the end of that.
fails_into() {
    local log="$1"
    shift
    if "$@" >"$log" 2>&1; then
        echo "it passed. The end of what it printed:"
        tail -n 20 "$log"
        return 1
    fi
}

# The lines of README.md's text block that comes after the line that
# matches $1, to find in what the experiment printed.
claimed_after() {
    awk -v after="$1" 'found && /^```text/ { inside = 1; next }
        inside && /^```/ { exit } inside { print } index($0, after) { found = 1 }' README.md
}

finds_each_line_of() {
    local claimed="$1" log="$2" line
    while IFS= read -r line; do
        # A line of dots marks where the README leaves lines out.
        [ "$line" = "..." ] && continue
        grep -F -- "$line" "$log" >/dev/null || { echo "not seen: $line"; return 1; }
    done <<<"$claimed"
}

# ---- The shallow copy ----------------------------------------------------

# Made inside a copy of the tree: README.md's shallow constructor line in
# place of its deep one, in model/Resume.cpp.
differ() { [ -n "$2" ] && [ "$1" != "$2" ]; }
make_shallow() {
    local deep shallow
    deep="$(grep -m1 '^Resume::Resume(const WorkExperience' README.md)"
    shallow="$(grep '^Resume::Resume(const WorkExperience' README.md | sed -n 2p)"
    expect "README.md to show the deep constructor line and then a different, shallow one" differ "$deep" "$shallow" &&
        expect "model/Resume.cpp to have README.md's deep line: $deep" grep -xF "$deep" model/Resume.cpp &&
        DEEP="$deep" SHALLOW="$shallow" perl -i -pe 's/^\Q$ENV{DEEP}\E$/$ENV{SHALLOW}/' model/Resume.cpp &&
        expect "model/Resume.cpp to have the shallow line after the edit" grep -xF "$shallow" model/Resume.cpp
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

# 1. The shallow lines (every entry the last one set), and status 139.
shallow_lines_and_status() {
    local last
    shallow_program_output "$here/shallow.out" &&
        expect "the shallow program to end with status 139, as README.md says (it ended with $program_status)" \
            [ "$program_status" -eq 139 ] &&
        expect "README.md to say 'exit status: 139'" grep -F 'exit status: 139' README.md &&
        last="$(sed -n 6p "$fixture")" &&
        LC_ALL=C sed "2s/.*/$last/;4s/.*/$last/" "$fixture" >"$here/expected.out" &&
        expect "the shallow program to print the six lines with lines 2 and 4 as line 6 (one shared entry)" \
            cmp "$here/expected.out" "$here/shallow.out"
}

# 2. The test that tells the story fails in the words README.md quotes.
story_test_words() {
    local claimed
    claimed="$(claimed_after 'ctest --preset dev -R PrintsTheSixLines')"
    expect "README.md to quote the test's words in a text block after its command" [ -n "$claimed" ] &&
        shallow_tests_built &&
        expect "ctest --preset dev -R PrintsTheSixLines to fail on the shallow tree" \
            fails_into "$here/story.log" in_tree shallow ctest --preset dev -R PrintsTheSixLines &&
        expect "each line that README.md quotes in the test's report" finds_each_line_of "$claimed" "$here/story.log"
}

# The whole suite fails without an empty optional or a leak claimed, names
# the second delete of the shared entry, and every test that crashed said
# why first.
shallow_suite() {
    shallow_tests_built &&
        expect "the whole suite to fail on the shallow tree" fails_into "$here/suite.log" in_tree shallow ctest --preset dev &&
        expect "no report of an empty optional or a leak (a shallow copy is neither)" \
            fails grep -E 'nullopt|a leak' "$here/suite.log" &&
        expect "a report of blocks that the operation 'did not make were freed'" \
            grep -F 'did not make were freed' "$here/suite.log" &&
        expect "the second delete named: 'a block was deleted twice, or never made by new'" \
            grep -F 'a block was deleted twice, or never made by new' "$here/suite.log" &&
        expect "every test that crashed to have said why first" crashed_tests_said_why "$here/suite.log"
}

# Whether every test that crashed in a ctest log had first said why: a
# failure of GoogleTest's, or the counting allocator's words. ctest prints
# each test's output after the line with its result.
crashed_tests_said_why() {
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
             if (crashed && !said) { print "crashed without a word: " name; silent = 1 }
             name = $4; crashed = /Exception/; said = 0; next }
         /: Failure$|^counting allocator: / { said = 1 }
         END { if (crashed && !said) { print "crashed without a word: " name; silent = 1 }; exit silent }' "$1" &&
        grep -E 'Test +#[0-9]+: .*Exception' "$1"
}

# With "\n" in place of std::endl as well, the piped lines die with the crash.
make_unflushed() {
    make_shallow && sed -i 's/ << std::endl;$/ << "\\n";/' model/Resume.cpp &&
        expect 'two lines of model/Resume.cpp to end in "\n" in place of std::endl' \
            [ "$(grep -c ' << "\\n";$' model/Resume.cpp)" -eq 2 ]
}
unflushed_lines_die() {
    local status
    ensure_tree unflushed make_unflushed &&
        expect "the unflushed shallow program to build" ensure_tree_built unflushed dev resume-clone &&
        { in_tree unflushed build/dev/resume-clone </dev/null >"$here/unflushed.out"; status=$?; } &&
        expect "the program to end with status 139 (it ended with $status)" [ "$status" -eq 139 ] &&
        expect "no line to reach the pipe" fails test -s "$here/unflushed.out" &&
        expect "README.md to say that the pipe 'shows none of the six' lines" grep -F 'shows none of the six' README.md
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

# ---- The deep tree's mistakes --------------------------------------------

# 4. With the four deleted copy and move operations gone, the build stops,
# with the message that README.md quotes.
make_copyable() {
    expect "four '= delete' lines in model/Resume.h" [ "$(grep -c 'Resume.*= delete;' model/Resume.h)" -eq 4 ] &&
        sed -i '/Resume.*= delete;/d' model/Resume.h
}
deleted_copies() {
    local claimed
    claimed="$(claimed_after 'build stops in the tests')"
    expect "README.md to quote the build's message after 'build stops in the tests'" [ -n "$claimed" ] &&
        ensure_tree copyable make_copyable &&
        expect "the tree without them to configure" in_tree copyable cmake --preset dev &&
        expect "the build to stop" fails_into "$here/copy.log" in_tree copyable cmake --build --preset dev &&
        expect "the build to say what README.md quotes: $claimed" grep -F -- "$claimed" "$here/copy.log"
}

# 5. README.md's table of ownership mistakes, one row to a mistake: how the
# row's first cell begins, the file that the mistake is made in, and the
# perl edit (perl -0p, on the whole file) that makes it. Each, made on its
# own, fails the test command in the words of the row's second cell.
# The rows and the edits are literal text: nothing in them is to expand.
# shellcheck disable=SC2016
mistakes=(
    '`delete b;` left out' app/main.cpp 's/\n    delete b;\n/\n/'
    '`delete b;` written twice' app/main.cpp 's/(\n    delete b;\n)/$1    delete b;\n/'
    '`delete[] b;` in place of' app/main.cpp 's/\n    delete b;\n/\n    delete[] b;\n/'
    '`delete a;` moved up' app/main.cpp 's/(\n        a->Display\(\);)/\n        delete a;$1/; s/\n    delete a;\n/\n/'
    '`return const_cast<Resume*>(this);`' model/Resume.cpp 's/return copy\.release\(\);.*$/return const_cast<Resume*>(this);/m'
    '`delete work;` left out' model/Resume.cpp 's/\n    delete work;\n/\n/'
    '`work = new WorkExperience();`' model/Resume.cpp 's/(\nvoid Resume::SetWorkExperience\([^)]*\)\n\{\n)/$1    work = new WorkExperience();\n/'
)

# One mistake in the tree of mistakes, which is put back afterwards; a leak
# is never blamed on an allocation that failed.
one_mistake() {
    local row="$1" file="$2" edit="$3" said tree status
    tree="$(tree_of mistakes)"
    said="$(grep -F "| $row" README.md | sed -n 's/^|[^|]*| \(.*\) |$/\1/p')"
    echo "the mistake: $row; the tests should say: $said"
    expect "a row of README.md's table that begins with '$row'" [ -n "$said" ] &&
        perl -0pi -e "$edit" "$tree/$file" &&
        expect "the edit to change $file" fails cmp -s "$file" "$tree/$file" &&
        expect "the tree with the mistake to build" in_tree mistakes cmake --build --preset dev &&
        expect "the test command to fail" fails_into "$here/mistake.log" in_tree mistakes ctest --preset dev &&
        expect "the tests to say: $said" grep -F -- "$said" "$here/mistake.log" &&
        { [[ "$said" != "a leak"* ]] ||
            expect "no leak blamed on an allocation that failed ('allocation N fails')" \
                fails grep -E 'allocation [0-9]+ fails' "$here/mistake.log"; }
    status=$?
    cp "$file" "$tree/$file"
    return "$status"
}

ownership_mistakes() {
    local i wrong=()
    ensure_tree mistakes && expect "the tree to configure" in_tree mistakes cmake --preset dev || return 1
    for ((i = 0; i < ${#mistakes[@]}; i += 3)); do
        one_mistake "${mistakes[@]:i:3}" || wrong+=("${mistakes[i]}")
    done
    [ ${#wrong[@]} -eq 0 ] || { printf 'not as README.md says: %s\n' "${wrong[@]}"; false; }
}

# The bad accesses of README.md's table that main makes, each with the
# line (a regular expression, its last match in the changed file) where
# AddressSanitizer must stop the program: README.md says that the
# sanitizer build names the line of each.
# shellcheck disable=SC2016
bad_accesses=(
    '`delete b;` written twice' '^    delete b;$'
    '`delete[] b;` in place of' '^    delete\[\] b;$'
    '`delete a;` moved up' '^        a->Display\(\);$'
)

# The edit of the mistakes' table that makes the mistake of ROW.
edit_of() {
    local i
    for ((i = 0; i < ${#mistakes[@]}; i += 3)); do
        [ "${mistakes[i]}" != "$1" ] || { echo "${mistakes[i + 2]}"; return; }
    done
}

# One bad access, made in the tree for the sanitizer, which is put back
# afterwards.
asan_stops_at_its_line() {
    local row="$1" pattern="$2" tree edit line status
    tree="$(tree_of sanitized)"
    edit="$(edit_of "$row")"
    expect "an edit in the mistakes' table for $row" [ -n "$edit" ] &&
        perl -0pi -e "$edit" "$tree/app/main.cpp" &&
        line="$(grep -nE "$pattern" "$tree/app/main.cpp" | tail -n 1 | cut -d: -f1)" &&
        expect "the line of $row in the changed app/main.cpp" [ -n "$line" ] &&
        expect "the sanitizer build of the tree with $row" in_tree sanitized \
            sh -c 'cmake --preset ci-sanitize && cmake --build --preset ci-sanitize --target resume-clone' &&
        fails_into "$here/asan.log" in_tree sanitized build/ci-sanitize/resume-clone &&
        expect "AddressSanitizer to stop $row at app/main.cpp:$line" \
            grep -E "#0 .* in main .*app/main.cpp:$line\$" "$here/asan.log"
    status=$?
    cp app/main.cpp "$tree/app/main.cpp"
    return "$status"
}

asan_names_the_line() {
    local i wrong=()
    ensure_tree sanitized || return 1
    for ((i = 0; i < ${#bad_accesses[@]}; i += 2)); do
        asan_stops_at_its_line "${bad_accesses[@]:i:2}" || wrong+=("${bad_accesses[i]}")
    done
    [ ${#wrong[@]} -eq 0 ] || { printf 'not stopped at its line: %s\n' "${wrong[@]}"; false; }
}

check shallow-lines "tests" "the shallow copy prints the shallow lines and ends with status 139, as README.md says" \
    shallow_lines_and_status
check shallow-story-test "tests" "on the shallow copy, the test that tells the story fails in the words README.md quotes" \
    story_test_words
check shallow-suite "tests" \
    "on the shallow copy, the suite names the second delete, claims no leak, and each crashed test said why first" \
    shallow_suite
check unflushed "tests" 'with "\n" in place of std::endl, the shallow copy loses its piped lines, as README.md says' \
    unflushed_lines_die
check asan-story "preset:ci-sanitize" \
    "AddressSanitizer tells the shallow copy's story: a use after free in ~Resume, from delete b, of what delete a freed" \
    asan_story
check deleted-copies "tests" "without the deleted copy operations the build stops, saying why a résumé must not be copied" \
    deleted_copies
check asan-names-the-line "preset:ci-sanitize" \
    "the sanitizer build stops each bad access of README.md's table at its line of app/main.cpp" asan_names_the_line
check ownership-mistakes "tests" "each ownership mistake of README.md's table fails the tests in the table's words" \
    ownership_mistakes
