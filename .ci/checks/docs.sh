# shellcheck shell=bash
# The READMEs say what is true: the translation shows the same commands,
# README.md quotes the program as it is, and the Chinese prose reads as
# Chinese.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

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

# What README.md quotes of the program is what the program has: the six
# lines it prints, and the constructor line that makes a clone deep.
readme_quotes_the_program() {
    local deep
    iconv -f GBK -t UTF-8 "$fixture" >"$here/lines" &&
        commands_of README.md | grep -x -A5 -m1 'Ruvo 男 29' | diff - "$here/lines" &&
        deep="$(grep -m1 '^Resume::Resume(const WorkExperience' README.md)" &&
        grep -xF "$deep" model/Resume.cpp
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
check readme-output "" "README.md quotes the program's output and its deep-copy line as they are" \
    readme_quotes_the_program
check chinese-prose "" \
    "README.zh-CN.md breaks no line between Chinese characters, quotes with Chinese marks, and uses a Chinese learner's terms" \
    chinese_prose_reads_well
