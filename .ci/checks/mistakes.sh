# shellcheck shell=bash
# The READMEs' other mistakes, each made on a copy of the tree as it
# stands: the compiler's copy let back in, and the ownership mistakes of
# README.md's table, with what the tests and the sanitizer build say of
# each. A failure says which expectation did not hold.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# ---- The deep tree's mistakes --------------------------------------------

# 4. With the four deleted copy and move operations gone (step 4's edit),
# the build stops, with the message that README.md quotes.
deleted_copies() {
    local claimed
    claimed="$(claimed_after 'build stops in the tests')"
    expect "README.md to quote the build's message after 'build stops in the tests'" [ -n "$claimed" ] &&
        expect "the tree of the learner's edits to configure" edited_tree_ready &&
        with_edit_in mistakes copyable build_stops_saying "$claimed"
}
build_stops_saying() {
    expect "the build to stop" fails_into "$here/copy.log" in_tree mistakes cmake --build --preset dev &&
        expect "the build to say what README.md quotes: $1" grep -F -- "$1" "$here/copy.log"
}

# 5. README.md's table of ownership mistakes: each row's edit, made on its
# own as .ci/learner-edits.pl reads it from the row's first cell, fails the
# test command in the words of the row's second cell. A new row needs
# nothing here.
mistake_names() {
    perl .ci/learner-edits.pl list | sed -n 's/^\(mistake-[0-9]*\)\t.*/\1/p'
}
mistake_words() {
    perl .ci/learner-edits.pl list | awk -F '\t' -v name="$1" '$1 == name { print $4 }'
}

# Makes a learner's edit in the tree of that name, and puts the file it
# changed back afterwards; touched is what the edit touched, FILE FIRST
# LAST.
touched=""
# The one copy of the tree in which the experiments make the learner's
# edits, one at a time, each put back afterwards (with_edit_in): copied and
# configured once in a run, so that each edit costs only the build of what
# it changed.
edited_tree_ready() {
    ensure_tree mistakes && locked edits-configured configure_edited_tree_once
}
configure_edited_tree_once() {
    done_in_run edits-configured || { in_tree mistakes cmake --preset dev && mark_done edits-configured; }
}

with_edit_in() {
    locked "edits-$1" with_edit_in_alone "$@"
}
with_edit_in_alone() {
    local tree="$1" edit="$2" status
    shift 2
    touched="$(in_tree "$tree" perl .ci/learner-edits.pl apply "$edit")" || { echo "$touched"; return 1; }
    "$@"
    status=$?
    cp "${touched%% *}" "$(tree_of "$tree")/${touched%% *}"
    return "$status"
}

# One mistake in the tree of mistakes, with the tests' words in English and
# in Chinese, each the first mistake of the verdict, as the two READMEs
# quote them; a leak is never blamed on an allocation that failed. LABEL
# names the compiler in the record ("gcc", "clang").
one_mistake() {
    local name="$1" tree="${2:-mistakes}" label="${3:-gcc}" said zh zh_said printed zh_printed status=0
    said="$(perl .ci/learner-edits.pl says "$name")"
    zh="$(perl .ci/learner-edits.pl says-zh "$name")"
    zh_said="${zh#*$'\t'}"
    echo "the mistake: $(mistake_words "$name"); the tests should say: $said"
    expect "the tree with the mistake to build" in_tree "$tree" cmake --build --preset dev || return 1
    expect "the test command to fail" fails_into "$here/mistake.log" in_tree "$tree" in_english ctest --preset dev ||
        return 1
    printed="$(first_finding "$here/mistake.log")"
    record_quote "$name" "en-$label" "$printed"
    quotes_what_is_printed "README.md:$(perl .ci/learner-edits.pl line "$name")" "$said" "$printed" || status=1
    expect "the test command to fail in Chinese too" \
        fails_into "$here/mistake-zh.log" in_tree "$tree" in_chinese ctest --preset dev || return 1
    zh_printed="$(first_finding "$here/mistake-zh.log")"
    record_quote "$name" "zh-$label" "$zh_printed"
    quotes_what_is_printed "${zh%%$'\t'*}" "$zh_said" "$zh_printed" || status=1
    if [[ "$said" == *"leak"* ]]; then
        expect "no leak blamed on an allocation that failed ('allocation N fails')" \
            fails grep -E 'allocation [0-9]+ fails' "$here/mistake.log" || status=1
    fi
    return "$status"
}

ownership_mistakes() {
    local name wrong=()
    expect "the tree of the learner's edits to configure" edited_tree_ready || return 1
    for name in $(mistake_names); do
        with_edit_in mistakes "$name" one_mistake "$name" || wrong+=("$(mistake_words "$name")")
    done
    [ ${#wrong[@]} -gt 0 ] || return 0
    printf 'not as the READMEs say: %s\n' "${wrong[@]}"
    false
}

# The same with Clang: the READMEs quote GCC's words, and Clang's tests
# must say the same, kind and line.
clang_tree_ready() {
    ensure_tree mistakes-clang && locked clang-configured configure_clang_tree_once
}
configure_clang_tree_once() {
    done_in_run clang-configured ||
        { in_tree mistakes-clang env CXX=clang++ cmake --preset dev && mark_done clang-configured; }
}
ownership_mistakes_clang() {
    local name wrong=()
    expect "the tree of the learner's edits to configure with Clang" clang_tree_ready || return 1
    for name in $(mistake_names); do
        with_edit_in mistakes-clang "$name" one_mistake "$name" mistakes-clang clang ||
            wrong+=("$(mistake_words "$name")")
    done
    [ ${#wrong[@]} -gt 0 ] || return 0
    printf 'with Clang, not as the READMEs say: %s\n' "${wrong[@]}"
    false
}

# The bad accesses of README.md's table: the rows whose first statement is
# one of main's, in app/main.cpp. The sanitizer build without the tests
# (preset ci-sanitize, README.md's step 3) must stop the program with main
# at that line in the stack of its report. A null pointer's use is left
# out: UndefinedBehaviorSanitizer stops it, whose report has no stack.
# shellcheck disable=SC2016 # the backquotes are the README's, not the shell's
main_line_of() {
    perl .ci/learner-edits.pl says "$1" | sed -n 's/^[^`]*`[^`]*` at app\/main\.cpp:\([0-9]*\) in main.*/\1/p'
}
bad_access_names() {
    local name said
    for name in $(perl .ci/learner-edits.pl list | awk -F '\t' '$1 ~ /^mistake-/ { print $1 }'); do
        said="$(perl .ci/learner-edits.pl says "$name")"
        [[ "$said" == *leak* || "$said" == "a null pointer used"* || -z "$(main_line_of "$name")" ]] || echo "$name"
    done
}

stops_at_the_named_line() {
    local name="$1" named line
    named="$(main_line_of "$name")"
    expect "the sanitizer build of the tree with $(mistake_words "$name")" in_tree sanitized \
        sh -c 'cmake --preset ci-sanitize && cmake --build --preset ci-sanitize --target resume-clone' &&
        fails_into "$here/asan.log" in_tree sanitized build/ci-sanitize/resume-clone &&
        line="$(awk '/^ *#[0-9]+ / { seen = 1 } seen && !/^ *#[0-9]+ / { exit }
                    /^ *#[0-9]+ .* in main .*app\/main\.cpp:[0-9]+$/ { sub(/.*app\/main\.cpp:/, ""); print; exit }' \
            "$here/asan.log")" &&
        expect "AddressSanitizer to stop $(mistake_words "$name") with main at app/main.cpp:$named (it said: ${line:-no line of main})" \
            [ "$line" = "$named" ]
}

asan_names_the_line() {
    local name wrong=()
    ensure_tree sanitized || return 1
    for name in $(bad_access_names); do
        with_edit_in sanitized "$name" stops_at_the_named_line "$name" || wrong+=("$(mistake_words "$name")")
    done
    [ ${#wrong[@]} -gt 0 ] || return 0
    printf 'not stopped at its line: %s\n' "${wrong[@]}"
    false
}

# The other forms of Clone that NOTES.md shows as code (see
# .ci/notes-forms.pl), each made on a copy of the tree of its own: the
# suite passes on each, with no mistake in its verdict, and fails on a form
# that the notes say it fails on, naming a leak first.
form_holds() {
    local name="$1" outcome="$2" tree="form-$1"
    expect "the form $name to find its place in the tree" ensure_tree "$tree" perl .ci/notes-forms.pl apply "$name" &&
        expect "the tree with the form $name to build" ensure_tree_built "$tree" dev || return 1
    if [ "$outcome" = passes ]; then
        expect "the test command to pass with the form $name, as NOTES.md says" \
            form_tests_into "$tree" "$here/form.log" &&
            expect "the verdict to find no mistake with the form $name (it ended: $(tail -n 1 "$here/form.log"))" \
                [ "$(tail -n 1 "$here/form.log")" = "The tests' verdict: no mistake found." ]
    else
        expect "the test command to fail with the form $name, as NOTES.md says" \
            fails form_tests_into "$tree" "$here/form.log" &&
            expect "the verdict's first mistake to be a leak with the form $name (it said: $(first_finding "$here/form.log"))" \
                grep -q '^1\. never deleted: .*(a leak)$' "$here/form.log"
    fi
}
form_tests_into() {
    in_tree "$1" in_english ctest --preset dev >"$2" 2>&1
}
notes_forms_hold() {
    local name line outcome wrong=()
    expect "each form of NOTES.md to find its place, and NOTES.zh-CN.md to show it" perl .ci/notes-forms.pl check ||
        return 1
    while IFS=$'\t' read -r name line outcome; do
        form_holds "$name" "$outcome" || wrong+=("NOTES.md:$line $name")
    done < <(perl .ci/notes-forms.pl list)
    [ ${#wrong[@]} -gt 0 ] || return 0
    printf 'not as NOTES.md says: %s\n' "${wrong[@]}"
    false
}

# A learner's file changed after the last build that succeeded (one whose
# build then failed, or was not run): the verdict says that the tests ran
# the build before it, and which file changed.
verdict_sees_a_stale_build() {
    local tree=stale
    expect "a copy of the tree to build" ensure_tree "$tree" && expect "it to build" ensure_tree_built "$tree" dev &&
        expect "its tests to pass" form_tests_into "$tree" "$here/fresh.log" &&
        expect "the verdict of a fresh build to say nothing of a change" fails grep -q 'changed after it' "$here/fresh.log" &&
        in_tree "$tree" touch model/Resume.cpp &&
        expect "the tests to run the last build" form_tests_into "$tree" "$here/stale.log" &&
        expect "the verdict to end saying that model/Resume.cpp changed after the last build (it ended: $(tail -n 1 "$here/stale.log"))" \
            grep -q "^The tests' verdict: none, since these are the tests of the last build that succeeded: model/Resume.cpp changed after it" "$here/stale.log"
}

# ---- Learners' own mistakes -----------------------------------------------

# Mistakes that learners made of their own, beyond README.md's table, each
# told once: the verdict names one mistake, in words that say what the
# learner did. A row: the file, a perl -0 substitution that makes the
# mistake, and a piece of the verdict's one finding (English).
own_mistakes() {
    cat <<'ROWS'
model/Resume.cpp	s/name \+ " " \+ sex/name + ", " + sex/	the right values and the wrong text around them
model/Resume.cpp	s/(GetCompany\(\)) << std::endl;/$1;/	the right values and the wrong text around them
model/Resume.cpp	s/    age = std::move\(newAge\);/    sex = std::move(newAge);/	Resume::SetPersonalInfo left the age as it was
model/Resume.cpp	s/work->SetCompany\(std::move\(company\)\)/work->SetWorkDate(std::move(company))/	Resume::SetWorkExperience left the company as it was
model/Resume.cpp	s/    sex = std::move\(newSex\);/    sex += newSex;/	Resume::SetPersonalInfo added "newSex" to the sex
model/Resume.cpp	s/ << std::endl;/ << "\\n";/g	ends a line without std::endl
model/Resume.cpp	s/work\(static_cast<WorkExperience\*>\(workToCopy->Clone\(\)\)\)/work(const_cast<WorkExperience*>(workToCopy))/	a shallow copy: a change to
model/WorkExperience.cpp	s/(GetWorkDate\(\) const\n\{\n    return )workDate;/$1company;/	WorkExperience::GetWorkDate gives "WC", which SetCompany gave the other field
model/WorkExperience.cpp	s/return new WorkExperience\(\*this\);/return new WorkExperience(std::move(*const_cast<WorkExperience*>(this)));/	WorkExperience::Clone changed the entry it copies
model/Resume.cpp	s/std::cout << name \+ " " \+ sex \+ " " \+ age << std::endl;/std::cout << name << " " << sex << " " << age << std::endl;/	writes a line in pieces
model/Resume.cpp	s/    copy->age = age;\n//	does not copy the age
model/Resume.cpp	s/new Resume\(work\)/new Resume(name)/	does not give the copy a clone of its source's entry
model/WorkExperience.cpp	s/new WorkExperience\(\*this\)/new WorkExperience()/	does not copy every field of the entry
model/WorkExperience.cpp	s/return new WorkExperience\(\*this\);/WorkExperience copy(*this);\n    WorkExperience* result = &copy;\n    return result;/	the local variable `copy` of WorkExperience::Clone
app/main.cpp	s/(        a->SetWorkExperience\("1999-10-10", "WC"\);\n)(.*?)(        a->Display)/$2$1$3/s	copies a before `a->SetWorkExperience
app/main.cpp	s/(        b->SetPersonalInfo\(kFemale, "19"\);\n)(.*?)(        b->Display\(\);\n)/$3$1$2/s	prints b before `b->SetPersonalInfo
app/main.cpp	s/b->SetPersonalInfo\(kFemale/a->SetPersonalInfo(kFemale/	and no statement sets b's: is it meant for b?
app/main.cpp	s/c = static_cast<Resume\*>\(a->Clone\(\)\)/c = static_cast<Resume*>(b->Clone())/	which clones b, where c is to be a clone of a
app/main.cpp	s/(        c->Display\(\);\n)/$1        delete a;\n        delete b;\n        delete c;\n/; s/(    \}\n\n)    delete a;\n    delete b;\n    delete c;\n/$1/	it stands inside the try block
app/main.cpp	s/(    \}\n\n)(    delete a;\n    delete b;\n    delete c;\n)/$1    if (!memoryExhausted) {\n    $2    }\n/	whose condition did not hold
app/main.cpp	s/(        memoryExhausted = true;\n)/$1        return 1;\n/	ends main before it reads one
app/main.cpp	s/(        memoryExhausted = true;\n)/$1        delete c;\n/; s/(    delete b;\n)    delete c;\n/$1/	it stands inside the catch block
model/WorkExperience.cpp	s/    company = std::move\(newCompany\);/    workDate = std::move(newCompany);/	WorkExperience::SetCompany writes another field than its own
app/main.cpp	s/(        a->Display\(\);\n)/        std::swap(b, c);\n$1/	since `std::swap(b, c);` at app/main.cpp:41 exchanges them
app/main.cpp	s/(        c = static_cast<Resume\*>\(a->Clone\(\)\);\n)/        for (int i = 0; i < 3; ++i) {\n    $1        }\n/	runs again and again in `for (int i = 0; i < 3; ++i) {`
ROWS
}
own_mistake() {
    local file="$1" edit="$2" said="$3" tree
    tree="$(tree_of mistakes)"
    echo "the mistake: in $file, $edit; the verdict should say: $said"
    perl -0pi -e "$edit" "$tree/$file" && expect "the edit to change $file" fails cmp -s "$file" "$tree/$file" &&
        expect "the tree with the mistake to build" in_tree mistakes cmake --build --preset dev &&
        expect "the test command to fail" fails_into "$here/own.log" in_tree mistakes in_english ctest --preset dev &&
        expect "the verdict to name one mistake (it said: $(grep -m 1 "^The tests' verdict" "$here/own.log"))" \
            grep -q "^The tests' verdict, each mistake once, the first found first (1 in all):" "$here/own.log" &&
        expect "its one mistake to say '$said' (it said: $(first_finding "$here/own.log"))" \
            grep -qF -- "$said" <(first_finding "$here/own.log"; sed -n '/^1\. /,/^   met in/p' "$here/own.log")
    local status=$?
    cp "$file" "$tree/$file"
    return "$status"
}
own_mistakes_told_once() {
    local file edit said wrong=()
    expect "the tree of the learner's edits to configure" edited_tree_ready || return 1
    while IFS=$'\t' read -r file edit said; do
        locked edits-mistakes own_mistake "$file" "$edit" "$said" || wrong+=("$file: $edit")
    done < <(own_mistakes)
    [ ${#wrong[@]} -gt 0 ] || return 0
    printf 'not told once as expected: %s\n' "${wrong[@]}"
    false
}

check --about "15 s" deleted-copies "tests check:learner-edits" \
    "without the deleted copy operations the build stops, saying why a résumé must not be copied" deleted_copies
check --about "10 s" asan-names-the-line "preset:ci-sanitize pinned check:learner-edits" \
    "the sanitizer build stops each bad access of README.md's table at its line of app/main.cpp" asan_names_the_line
check --about "20 s" stale-build "tests" \
    "after a learner's file changes and no build follows, the verdict says that the tests ran the last build" \
    verdict_sees_a_stale_build
check --about "1 min" notes-forms "tests" \
    "the suite passes on each other form of Clone that NOTES.md shows as code, and fails where the notes say it does" \
    notes_forms_hold
check --about "1 min" ownership-mistakes "tests check:learner-edits" \
    "each ownership mistake of the READMEs' tables ends the tests with a verdict whose first mistake is the table's, in English and in Chinese" \
    ownership_mistakes
check --about "40 s" own-mistakes "tests" \
    "each of the mistakes that learners made of their own ends the tests with a verdict that names it once, in words of what they did" \
    own_mistakes_told_once
check --extra --about "1 min" ownership-mistakes-clang "tests clang-sanitizers check:learner-edits" \
    "with Clang too, each ownership mistake of the READMEs' tables ends the tests with the table's first mistake, in both languages" \
    ownership_mistakes_clang
