# shellcheck shell=bash
# Memory and cost: valgrind finds no error and no leak, the allocation tests
# pass under it, and the model costs few instructions beyond printing the
# six lines with no model behind them.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

valgrind_demonstration() {
    ensure_plain_build &&
        valgrind --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all --error-exitcode=1 \
            build/plain/resume-clone </dev/null
}

valgrind_allocation_tests() {
    ensure_preset ci-gcc &&
        valgrind --soname-synonyms=somalloc=nouserintercepts --error-exitcode=1 build/ci-gcc/tests/allocation_tests
}

# .ci/cost-baseline.cpp prints the fixture's lines, which this writes into
# DIR/demonstration-lines.h as C++ string literals: printable ASCII as it is,
# every other byte (and " \ ?) as a three-digit octal escape, which no digit
# or letter after it can lengthen.
write_lines_header() {
    local header="$1/demonstration-lines.h" count
    count="$(wc -l <"$fixture")" &&
        {
            echo "// The demonstration's lines, written by .ci/checks/memory-and-cost.sh from $fixture."
            echo '#pragma once'
            echo '#include <array>'
            echo "constexpr std::array<const char*, $count> kLines = {"
            perl -ne 'chomp; s/([^ -~]|["\\?])/sprintf("\\%03o", ord $1)/ge; print "    \"$_\",\n"' "$fixture"
            echo '};'
        } >"$header"
}

# The instructions that valgrind counts in a run of a program, in the
# whole run or (with --toggle-collect=main) inside main only. Every symbol is
# bound before main starts, so that the dynamic linker's binding of a first
# call is not counted as the program's own work.
instructions() {
    LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}

# Whether valgrind gave a count: a number greater than 0, not an empty one
# (VALGRIND_OPTS=-q silences it) that bash would read as 0.
counted() {
    if ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
        echo "valgrind counted nothing: '$1'"
        return 1
    fi
}

# The model's own work is small: inside main, the demonstration takes at
# most 8,000 instructions more than printing its six lines with no model
# (about 6,900 now, so twice the work fails), and the whole run, start-up
# included, stays within 3% of the plain one, so no set-up step hides before
# main either.
costs_little_more_than_plain_output() {
    local plain program plain_main program_main
    ensure_plain_build && write_lines_header "$here" &&
        c++ -O3 -DNDEBUG -I "$here" .ci/cost-baseline.cpp -o "$here/cost-baseline" &&
        prints_expected "$fixture" "$here/cost-baseline" &&
        plain="$(instructions "$here/cost-baseline")" &&
        program="$(instructions build/plain/resume-clone)" &&
        plain_main="$(instructions --toggle-collect=main "$here/cost-baseline")" &&
        program_main="$(instructions --toggle-collect=main build/plain/resume-clone)" &&
        echo "instructions in main: plain output $plain_main, demonstration $program_main" &&
        echo "instructions in all: plain output $plain, demonstration $program" &&
        counted "$plain" && counted "$program" && counted "$plain_main" && counted "$program_main" &&
        [ $((program_main - plain_main)) -le 8000 ] &&
        [ $((program * 100)) -le $((plain * 103)) ]
}

check --extra --about "2 s" valgrind-demonstration "build tool:valgrind" "valgrind: no memory error and no leaked block in the demonstration" \
    valgrind_demonstration
check --extra --about "3 s" valgrind-allocation-tests "preset:ci-gcc tool:valgrind" \
    "valgrind: the allocation tests pass, their own operator new in place of valgrind's, with no memory error" \
    valgrind_allocation_tests
check --about "3 s" cost "build tool:valgrind pinned" \
    "the model's own work is at most 8,000 instructions, and the whole run within 3% of plain output" \
    costs_little_more_than_plain_output
