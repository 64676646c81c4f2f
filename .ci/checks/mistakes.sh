# shellcheck shell=bash
# The READMEs' other mistakes, each made on a copy of the tree as it
# stands: the compiler's copy let back in, and the ownership mistakes of
# README.md's table, with what the tests and the sanitizer build say of
# each. A failure says which expectation did not hold.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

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

check deleted-copies "tests" "without the deleted copy operations the build stops, saying why a résumé must not be copied" \
    deleted_copies
check asan-names-the-line "preset:ci-sanitize" \
    "the sanitizer build stops each bad access of README.md's table at its line of app/main.cpp" asan_names_the_line
check ownership-mistakes "tests" "each ownership mistake of README.md's table fails the tests in the table's words" \
    ownership_mistakes
