# shellcheck shell=bash
# The READMEs say what is true: the edits they tell a learner to make match
# the code, the translation shows the same commands, every quote of the six lines is the fixture's (and the shallow column the
# shallow program's), and the Chinese prose reads as Chinese.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# Each README, and the start of the header row of its table of the lines.
declare -A table_header=([README.md]='| Line |' [README.zh-CN.md]='| 行 |')

# The lines of a README's code blocks, diagrams aside: the commands it shows
# (and the output and code it quotes).
commands_of() {
    awk '/^```/ { if (inside) { inside = 0 } else { inside = 1; diagram = /mermaid/ } next }
         inside && !diagram' "$1"
}

# The Chinese pages are translations: each shows the same commands, in the
# same order, as its English page.
readmes_agree() {
    local english chinese page status=0
    for page in README.md examples/README.md; do
        english="$(commands_of "$page")" && chinese="$(commands_of "${page%.md}.zh-CN.md")" || return 1
        if [ -z "$english" ] || ! diff <(echo "$english") <(echo "$chinese"); then
            echo "${page%.md}.zh-CN.md shows other commands than $page"
            status=1
        fi
    done
    return "$status"
}

# What examples/README.md quotes of each example is what it prints: every
# command block that runs one (build/dev/examples/...) and the text block
# right after it, where there is one. The blocks are numbered in the order
# they stand.
examples_readme_quotes_them() {
    local n block command status=0
    ensure_preset dev &&
        awk -v dir="$here" '/^```/ { if (inside) { inside = 0; close(out) } else { inside = 1; n++; lang = substr($0, 4)
            out = dir "/block-" n "." (lang == "" ? "none" : lang) } next }
        inside { print > out }' examples/README.md &&
        for block in "$here"/block-*.sh; do
            n="${block##*/block-}" && n="${n%.sh}"
            command="$(cat "$block")"
            [[ "$command" == build/dev/examples/* && "$command" != *$'\n'* ]] || continue
            [ -e "$here/block-$((n + 1)).text" ] || continue
            if ! bash -c "$command" </dev/null >"$here/printed" ||
                ! diff "$here/block-$((n + 1)).text" "$here/printed"; then
                echo "examples/README.md quotes other lines than this prints: $command"
                status=1
            fi
        done
    return "$status"
}

# Whether each README quotes LINES (UTF-8) as .ci/readme-quotes.pl WHAT
# looks at them.
readmes_quote() {
    local what="$1" lines="$2" readme status=0
    for readme in README.md README.zh-CN.md; do
        perl .ci/readme-quotes.pl "$what" "$readme" "${table_header[$readme]}" "$lines" || status=1
    done
    return "$status"
}

# Both READMEs quote the six lines as the fixture has them (the output
# block, the deep column, the diagram).
readmes_quote_the_program() {
    iconv -f GBK -t UTF-8 "$fixture" >"$here/lines" && readmes_quote output "$here/lines"
}

# The shallow column is what the shallow program really printed.
readmes_quote_the_shallow_program() {
    shallow_program_output "$here/shallow.out" &&
        iconv -f GBK -t UTF-8 "$here/shallow.out" >"$here/lines" && readmes_quote shallow "$here/lines"
}

# The prose of a README, code blocks aside.
prose_of() {
    awk '/^```/ { inside = !inside; next } !inside' "$1"
}

# Chinese prose as a browser shows it well, in a Chinese learner's terms: no
# line break between two Chinese characters (a browser shows one as a
# space), Chinese quotation marks, not ASCII ones, around Chinese text, bold
# run-in headings that end in a colon and a space (GitHub shows the
# asterisks of one that a Chinese character follows), no italics,
# and none of the words that mean something else here: 命名构造函数 (the
# named-constructor idiom), 测试版本 (a beta), 原件 (a paper original), 字段
# (a field of Java or C#), 删除两次 and 重复删除 (a delete twice is 重复释放),
# 代码副本 and 检出 (a git clone is a 工作副本), 封存 (a freed block is
# marked 禁止访问), 版本 for a build (a build is a 构建; 版本 is a version,
# or a variant of the code), and word-for-word English (一声不响, 撞上了它,
# 栽在它上面, 收场, 亲自删除, 以状态 1 退出, 本模型, 这一课). README.zh-CN.md
# names a double delete, a dangling pointer and a smart pointer as Chinese
# textbooks do: 重复释放, 悬垂指针, 智能指针.
chinese_prose_reads_well() {
    local page status=0
    for page in README.zh-CN.md examples/README.zh-CN.md; do
        chinese_page_reads_well "$page" || { echo "in $page"; status=1; }
    done
    for term in 重复释放 悬垂指针 智能指针; do
        grep -qF "$term" README.zh-CN.md || { echo "README.zh-CN.md never says $term"; status=1; }
    done
    return "$status"
}
chinese_page_reads_well() {
    prose_of "$1" | perl -CSD -Mutf8 -ne '
        BEGIN { $han = qr/[\x{3000}-\x{303F}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/; $bad = 0; $last = "" }
        chomp;
        if ($last =~ /$han$/ && /^$han/) { print "a line break between two Chinese characters: $last|$_\n"; $bad = 1 }
        if (/"[^"]*$han[^"]*"/) { print "ASCII quotes around Chinese: $_\n"; $bad = 1 }
        if (/\*\*[^*]*。\*\*/) { print "a bold run-in heading that ends in 。, not ：: $_\n"; $bad = 1 }
        if (/\*\*[^*]*：\*\*\S/) { print "no space after a bold run-in heading, whose asterisks GitHub then shows: $_\n"; $bad = 1 }
        ($text = $_) =~ s/`[^`]*`//g;
        if ($text =~ /(?<!\*)\*(?!\*)[^*]*$han[^*]*(?<!\*)\*(?!\*)/) { print "italic Chinese: $_\n"; $bad = 1 }
        if (/(命名构造函数|测试版本|原件|字段|删除两次|重复删除|代码副本|检出|封存)/) { print "a term that misleads here ($1): $_\n"; $bad = 1 }
        if (/((?:计数|调试|发布|优化|[Ss]anitizer|Release|Debug|RelWithDebInfo|dev) ?版本)/) { print "版本 for a build, which is a 构建 ($1): $_\n"; $bad = 1 }
        if (/(一声不响|撞上了它|栽在它上面|收场|亲自删除|以状态 ?\d+ ?退出|本模型|这一课)/) { print "English word for word ($1): $_\n"; $bad = 1 }
        $last = $_;
        END { exit $bad }'
}

check --about "1 s" readmes-agree "" "each Chinese page shows the same commands as its English page, in the same order" readmes_agree
check --about "1 s" learner-edits "" \
    "each edit that README.md tells a learner to make (steps 1, 4 and 5, the questions' \"Try it\") matches the code, and its translation quotes the same code" \
    perl .ci/learner-edits.pl check
check --about "1 s" readme-output "" \
    "both READMEs quote the six lines as the fixture has them (output block, deep column, diagram)" \
    readmes_quote_the_program
check --about "1 s" examples-readme-output "preset:dev" "examples/README.md quotes what each example prints, as it prints it" \
    examples_readme_quotes_them
check --about "20 s" readme-shallow-column "tests check:learner-edits" "both READMEs' shallow column is what the shallow program prints" \
    readmes_quote_the_shallow_program
check --about "1 s" chinese-prose "" \
    "the Chinese pages break no line between Chinese characters, quote with Chinese marks, and use a Chinese learner's terms" \
    chinese_prose_reads_well

# HACKING.md names only what exists: every file it gives (a path in
# backquotes, or a line of its layout of tests/support/), every preset, and
# the commands it shows that change nothing run. A name that git ignores
# (CMakeUserPresets.json) is one that a maintainer makes. Its table of
# presets has a row for each preset that a maintainer can choose (every
# configure preset that is not hidden).
# shellcheck disable=SC2016
hacking_is_true() {
    local name status=0 presets
    presets="$(perl -MJSON::PP -e 'local $/; print "$_->{name}\n" for @{ decode_json(<STDIN>)->{configurePresets} }' \
        <CMakePresets.json)" || return 1
    while IFS= read -r name; do
        awk '/^## Presets/ { on = 1; next } on && /^## / { exit } on' HACKING.md | grep -qF "| \`$name\` |" ||
            { echo "HACKING.md's table of presets has no row for $name, a preset of CMakePresets.json"; status=1; }
    done < <(perl -MJSON::PP -e 'local $/; print "$_->{name}\n" for grep { !$_->{hidden} } @{ decode_json(<STDIN>)->{configurePresets} }' \
        <CMakePresets.json)
    while IFS= read -r name; do
        [ -e "$name" ] || git check-ignore -q "$name" || { echo "HACKING.md names $name, which is not in the tree"; status=1; }
    done < <(prose_of HACKING.md | grep -o '`[^`]*`' | tr -d '`' | grep -E '^\.?[A-Za-z0-9_./-]+\.(h|cpp|cmake|json|md|sh|pl|yml|txt|out)$|^[a-z.]+/[A-Za-z0-9_./-]*$|^\.ci/[a-z-]+$' | grep -v '^/' | sort -u
        awk '/^## Layout of the tests/ { on = 1 } on && /^```text/ { inside = 1; next } inside && /^```/ { exit } inside { print "tests/support/" $1 }' HACKING.md)
    while IFS= read -r name; do
        grep -qxF "$name" <<<"$presets" || { echo "HACKING.md names the preset $name, which CMakePresets.json has not"; status=1; }
    done < <({ prose_of HACKING.md | grep -o '`\(dev\|ci\)[a-z0-9-]*`' | tr -d '`'; grep -o -- '--preset [a-z0-9-][a-z0-9-]*' HACKING.md | cut -d' ' -f2; } | sort -u)
    # Every support file has its line in the layout.
    for name in tests/support/*; do
        awk '/^## Layout of the tests/ { on = 1 } on' HACKING.md | grep -q "^${name##*/} " ||
            { echo "HACKING.md's layout has no line for $name"; status=1; }
    done
    bash .ci/run --list >"$here/list" || { echo "HACKING.md's bash .ci/run --list failed"; status=1; }
    return "$status"
}

# bash .ci/rewrite-readme-quotes, run on a copy of the tree, changes
# nothing: the READMEs' quotes are what it writes.
quotes_rewrite_to_themselves() {
    local tree
    ensure_tree rewritten && tree="$(tree_of rewritten)" &&
        in_tree rewritten bash .ci/rewrite-readme-quotes &&
        cmp README.md "$tree/README.md" && cmp README.zh-CN.md "$tree/README.zh-CN.md"
}

check --about "1 s" hacking-true "tool:git" \
    "HACKING.md names only files and presets that exist, has a row for each preset and a line for each file of tests/support/, and its --list runs" \
    hacking_is_true
check --about "1 s" readme-quotes-rewritten "" \
    "bash .ci/rewrite-readme-quotes, run on the tree, leaves both READMEs as they are" quotes_rewrite_to_themselves
