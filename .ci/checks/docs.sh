# shellcheck shell=bash
# The READMEs say what is true: the translation shows the same commands,
# every quote of the six lines is the fixture's (and the shallow column the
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

# The Chinese README is a translation: it shows the same commands, in the
# same order, as README.md.
readmes_agree() {
    local english chinese
    english="$(commands_of README.md)" && chinese="$(commands_of README.zh-CN.md)" &&
        [ -n "$english" ] && diff <(echo "$english") <(echo "$chinese")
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
# block, the deep column, the diagram), and README.md's deep-copy line is
# the one in model/Resume.cpp.
readmes_quote_the_program() {
    local deep
    iconv -f GBK -t UTF-8 "$fixture" >"$here/lines" && readmes_quote output "$here/lines" &&
        deep="$(grep -m1 '^Resume::Resume(const WorkExperience' README.md)" &&
        { grep -xF "$deep" model/Resume.cpp || { echo "README.md's deep-copy line is not in model/Resume.cpp: $deep"; false; }; }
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
# run-in headings that end in a colon, no italics (Chinese text has none),
# and none of the words that mean something else here: 命名构造函数 (the
# named-constructor idiom), 测试版本 (a beta), 原件 (a paper original) and
# 字段 (a field of Java or C#).
chinese_prose_reads_well() {
    prose_of README.zh-CN.md | perl -CSD -Mutf8 -ne '
        BEGIN { $han = qr/[\x{3000}-\x{303F}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/; $bad = 0; $last = "" }
        chomp;
        if ($last =~ /$han$/ && /^$han/) { print "a line break between two Chinese characters: $last|$_\n"; $bad = 1 }
        if (/"[^"]*$han[^"]*"/) { print "ASCII quotes around Chinese: $_\n"; $bad = 1 }
        if (/\*\*[^*]*。\*\*/) { print "a bold run-in heading that ends in 。, not ：: $_\n"; $bad = 1 }
        ($text = $_) =~ s/`[^`]*`//g;
        if ($text =~ /(?<!\*)\*(?!\*)[^*]*$han[^*]*(?<!\*)\*(?!\*)/) { print "italic Chinese: $_\n"; $bad = 1 }
        if (/(命名构造函数|测试版本|原件|字段)/) { print "a term that misleads here ($1): $_\n"; $bad = 1 }
        $last = $_;
        END { exit $bad }'
}

check readmes-agree "" "README.zh-CN.md shows the same commands as README.md, in the same order" readmes_agree
check readme-output "" \
    "both READMEs quote the six lines as the fixture has them (output block, deep column, diagram), and the deep-copy line as it is" \
    readmes_quote_the_program
check readme-shallow-column "tests" "both READMEs' shallow column is what the shallow program prints" \
    readmes_quote_the_shallow_program
check chinese-prose "" \
    "README.zh-CN.md breaks no line between Chinese characters, quotes with Chinese marks, and uses a Chinese learner's terms" \
    chinese_prose_reads_well
