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

# The model's own work is small. What is measured: the instructions that
# valgrind counts inside main, the demonstration's less those of the cost
# baseline, which prints the same six lines with no model behind them; what
# is left is the model's making, cloning, setting, joining of strings and
# deleting. The limit sits half-way between what an honest change costs and
# what a real doubling costs, as measured on the pinned toolchain: today's
# model takes 6,774; with one more string field on the personal line
# (set, cloned and printed) 9,136; with all of its work done twice (a second
# a, b and c made, cloned, shown to a stream with no buffer and deleted)
# 13,628. So 11,400: one new field passes, twice the work fails, and a second
# new field is the time to measure again and move the limit. Beside it, the
# whole run, start-up included, stays within 3% of the baseline's, so that no
# set-up step hides before main either.
cost_limit_in_main=11400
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
        within_cost_limit $((program_main - plain_main)) &&
        within_start_up_limit "$program" "$plain"
}
within_cost_limit() {
    [ "$1" -le "$cost_limit_in_main" ] && return 0
    echo "The model's own work inside main is $1 instructions, more than its limit of $cost_limit_in_main."
    echo "Measured: valgrind's count of instructions in the demonstration's main, less the count in"
    echo "the main of .ci/cost-baseline.cpp, which prints the same six lines with no model."
    echo "Why $cost_limit_in_main: it is half-way between one new string field (9,136 when the limit was set) and the"
    echo "model's work done twice (13,628); the comment above costs_little_more_than_plain_output in"
    echo ".ci/checks/memory-and-cost.sh gives the measurements. If the work grew for a reason (a"
    echo "second new field, say), measure again as it says and move the limit with the new figures."
    return 1
}
within_start_up_limit() {
    [ $(($1 * 100)) -le $(($2 * 103)) ] && return 0
    echo "The whole run takes $1 instructions, more than 3% above plain output's $2."
    echo "Measured: valgrind's count of every instruction of each run, the dynamic linker's and"
    echo "the start-up's included. Why 3%: the model's own work is a small share of the whole"
    echo "(about 1% when it was set), so a step that runs before main and is not the model's shows here."
    return 1
}

check --extra --about "2 s" valgrind-demonstration "build tool:valgrind" "valgrind: no memory error and no leaked block in the demonstration" \
    valgrind_demonstration
check --extra --about "3 s" valgrind-allocation-tests "preset:ci-gcc tool:valgrind" \
    "valgrind: the allocation tests pass, their own operator new in place of valgrind's, with no memory error" \
    valgrind_allocation_tests
check --about "3 s" cost "build tool:valgrind pinned" \
    "the model's own work is at most 11,400 instructions (one new field passes, twice the work fails), and the whole run within 3% of plain output" \
    costs_little_more_than_plain_output
