# shellcheck shell=bash
# The READMEs say what is true: the edits they tell a learner to make match
# the code, the translation shows the same commands, every quote of the six lines is the fixture's (and the shallow column the
# shallow program's), and the Chinese prose reads as Chinese.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# Each README, and the start of the header row of its table of the lines.
declare -A table_header=([README.md]='| Line |' [README.zh-CN.md]='| 行 |')
# The heading of the section whose steps a learner types, in each README.
declare -A break_it_heading=([README.md]='Break it yourself' [README.zh-CN.md]='动手把它改坏')

# The lines of a README's code blocks, diagrams aside: the commands it shows
# (and the output and code it quotes). The tests' verdict that a text block
# quotes after a ctest command (and after its cmd form, where a fold has one)
# is in the page's own language.
commands_of() {
    awk '/^```/ { if (inside) { inside = 0 } else { inside = 1; diagram = /mermaid/; verdict = /^```text/ && ran; if (!/^```bat/) ran = 0 }
                  next }
         inside && /ctest --preset dev -R / { ran = 1 }
         inside && !diagram && !verdict' "$1"
}

# Each code block's language (sh, bat, text...), and whether it stands in a
# fold (<details>), one a line: the shape of a page's blocks.
blocks_of() {
    awk '/^<details>/ { fold = 1 } /^<\/details>/ { fold = 0 }
         /^```/ { if (inside) { inside = 0 } else { inside = 1; print substr($0, 4) (fold ? " in a fold" : "") } }' "$1"
}

# The Chinese pages are translations: each shows the same commands, in the
# same order, as its English page, in blocks of the same languages, folded
# where the English page folds them.
readmes_agree() {
    local english chinese page status=0
    for page in README.md NOTES.md examples/README.md; do
        english="$(commands_of "$page")" && chinese="$(commands_of "${page%.md}.zh-CN.md")" || return 1
        if [ -z "$english" ] || ! diff <(echo "$english") <(echo "$chinese"); then
            echo "${page%.md}.zh-CN.md shows other commands than $page"
            status=1
        fi
        if ! diff <(blocks_of "$page") <(blocks_of "${page%.md}.zh-CN.md"); then
            echo "${page%.md}.zh-CN.md has other blocks, or other folds, than $page"
            status=1
        fi
    done
    return "$status"
}

# Every step of "Break it yourself" has a form for cmd: each sh block of that
# section is followed by a fold (<details>), and a cmd block (bat) in a fold
# of that section runs the same commands as the sh block before it (the
# folds of "Run it" hold Windows' own build), in the same order,
# on the same files. What may differ is each shell's own: \ for /, .exe, <NUL
# for </dev/null, the echo that shows the status, bash's iconv for a
# terminal that reads UTF-8 (a console at code page 936 shows GBK itself),
# and the Windows preset for the Linux one (dev-msvc for dev, in --preset and
# in build/). In cmd, %ERRORLEVEL% stands on a line of its own: cmd expands
# a line before it runs it, so on the program's line it shows the status of
# the command before.
cmd_blocks_match_bash() {
    local page status=0
    for page in README.md README.zh-CN.md; do
        perl -CSDA -e '
            my ($page, $section) = @ARGV;
            open my $in, "<:encoding(UTF-8)", $page or die "cannot read $page: $!\n";
            my @lines = <$in>;
            chomp @lines;
            my $bad = 0;
            my ($inside, $lang, $start, @body, $fold, $in_section, $bash, $bash_at, $bash_folded);
            # The commands of a block, one a string, as both shells compare them.
            sub commands {
                my ($shell, @text) = @_;
                my @commands;
                for my $line (@text) {
                    for my $command (split /\s*(?:&&|\|\||;|\||(?<![>&])&(?!&))\s*/, $line) {
                        $command =~ s/^\s+|\s+$//g;
                        next if $command eq "";
                        if ($shell eq "bat") {
                            $command =~ s{\\}{/}g;
                            $command =~ s/\.exe\b//g;
                            $command =~ s/\s*<\s*NUL\b//gi;
                            next if $command =~ /^chcp\b/;
                        } else {
                            next if $command =~ /^iconv\b/;
                            $command =~ s{\s*<\s*/dev/null}{}g;
                            $command =~ s/(--preset) dev\b(?!-)/$1 dev-msvc/g;
                            $command =~ s{\bbuild/dev/}{build/dev-msvc/}g;
                        }
                        $command = "echo" if $command =~ /^echo\b/;
                        $command =~ s/\s+/ /g;
                        push @commands, $command;
                    }
                }
                return @commands;
            }
            for my $n (0 .. $#lines) {
                my $line = $lines[$n];
                if (!$inside && $line =~ /^## /) { $in_section = $line eq "## $section" }
                $fold = 1 if $line =~ /^<details>/;
                $fold = 0 if $line =~ /^<\/details>/;
                if ($line =~ /^```(\S*)/) {
                    if (!$inside) { ($inside, $lang, $start, @body) = (1, $1, $n + 1); next }
                    $inside = 0;
                    if ($lang eq "sh" && $in_section) {
                        my $next = $n + 1;
                        $next++ while $next <= $#lines && $lines[$next] eq "";
                        if ($next > $#lines || $lines[$next] !~ /^<details>/) {
                            print "$page:$start: this sh block has no fold with its cmd form after it\n";
                            $bad = 1;
                        }
                    }
                    if ($lang eq "sh") { $bash = [@body]; $bash_at = $start }
                    if ($lang eq "bat" && $fold && $in_section) {
                        for my $i (0 .. $#body) {
                            next unless $body[$i] =~ /%ERRORLEVEL%/i && $body[$i] !~ /^echo %ERRORLEVEL%$/i;
                            printf "%s:%d: %%ERRORLEVEL%% is not on a line of its own: %s\n", $page, $start + $i + 1, $body[$i];
                            $bad = 1;
                        }
                        my @want = commands("sh", @{ $bash // [] });
                        my @got = commands("bat", @body);
                        if (join("\n", @want) ne join("\n", @got)) {
                            print "$page:$start: the cmd block does not run what the sh block at line $bash_at runs\n";
                            print "  sh:  $_\n" for @want;
                            print "  cmd: $_\n" for @got;
                            $bad = 1;
                        }
                    }
                    next;
                }
                push @body, $line if $inside;
            }
            exit $bad;' "$page" "${break_it_heading[$page]}" || status=1
    done
    return "$status"
}

# What the examples' READMEs quote of each example is what it prints: the
# text block right after each command that runs one (build/dev/examples/...),
# held against what the built example prints now, line beside line.
examples_readme_quotes_them() {
    local program readme status=0
    ensure_preset dev && mkdir -p "$here/printed" || return 1
    for program in build/dev/examples/*; do
        if [ -f "$program" ] && [ -x "$program" ] && ! "$program" </dev/null >"$here/printed/${program##*/}.out"; then
            echo "$program failed"
            status=1
        fi
    done
    for readme in examples/README.md examples/README.zh-CN.md; do
        perl .ci/examples-readme-quotes.pl check "$readme" "$here/printed" || status=1
    done
    [ "$status" -eq 0 ] || echo "bash .ci/rewrite-readme-quotes writes the quotes from the examples' fixtures"
    return "$status"
}

# Every C++ block of the examples' READMEs is lines of an example as they stand.
examples_readme_quotes_their_code() {
    local readme status=0
    for readme in examples/README.md examples/README.zh-CN.md; do
        perl .ci/examples-readme-quotes.pl code "$readme" || status=1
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
# space), Chinese quotation marks, not ASCII ones, around Chinese text (a
# code span keeps its own), bold
# run-in headings that end in a colon and a space (GitHub shows the
# asterisks of one that a Chinese character follows), no italics,
# and none of the words that mean something else here: 命名构造函数 (the
# named-constructor idiom), 测试版本 (a beta), 原件 (a paper original), 字段
# (a field of Java or C#), 删除两次 and 重复删除 (a delete twice is 重复释放),
# 代码副本 and 检出 (a git clone is a 工作副本), 封存 (a freed block is
# marked 禁止访问), 版本 for a build (a build is a 构建; 版本 is a version,
# or a variant of the code), and word-for-word English (一声不响, 撞上了它,
# 栽在它上面, 收场, 亲自删除, 以状态 1 退出, 本模型, 这一课), and one term for
# each idea, not a second that drifts from it: 深拷贝 (not 深克隆), 原简历 (not
# 源简历), 释放后使用 (not 释放后又被使用). README.zh-CN.md names a double
# delete, a dangling pointer (with its other names, 空悬指针 and 悬空指针) and a
# smart pointer as Chinese textbooks do: 重复释放, 悬垂指针, 智能指针.
chinese_prose_reads_well() {
    local page status=0
    for page in README.zh-CN.md NOTES.zh-CN.md examples/README.zh-CN.md docs/memory.zh-CN.md; do
        prose_of "$page" | chinese_reads_well || { echo "in $page"; status=1; }
    done
    # The tests' words for a Chinese learner: the table's third column.
    awk -F '\t' '!/^#/ && NF >= 3 { print $3; print "" }' tests/support/LearnerWords.tsv | chinese_reads_well ||
        { echo "in the Chinese column of tests/support/LearnerWords.tsv"; status=1; }
    for term in 重复释放 悬垂指针 空悬指针 悬空指针 智能指针; do
        grep -qF "$term" README.zh-CN.md || { echo "README.zh-CN.md never says $term"; status=1; }
    done
    return "$status"
}
chinese_reads_well() {
    perl -CSD -Mutf8 -ne '
        BEGIN { $han = qr/[\x{3000}-\x{303F}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/; $bad = 0; $last = "" }
        chomp;
        if ($last =~ /$han$/ && /^$han/) { print "a line break between two Chinese characters: $last|$_\n"; $bad = 1 }
        if (/\*\*[^*]*。\*\*/) { print "a bold run-in heading that ends in 。, not ：: $_\n"; $bad = 1 }
        if (/\*\*[^*]*：\*\*\S/) { print "no space after a bold run-in heading, whose asterisks GitHub then shows: $_\n"; $bad = 1 }
        # Code spans aside: a C++ literal ("男") keeps its ASCII quotes.
        ($text = $_) =~ s/`[^`]*`//g;
        if ($text =~ /"[^"]*$han[^"]*"/) { print "ASCII quotes around Chinese: $_\n"; $bad = 1 }
        if ($text =~ /(?<!\*)\*(?!\*)[^*]*$han[^*]*(?<!\*)\*(?!\*)/) { print "italic Chinese: $_\n"; $bad = 1 }
        if (/(命名构造函数|测试版本|原件|字段|删除两次|重复删除|代码副本|检出|封存)/) { print "a term that misleads here ($1): $_\n"; $bad = 1 }
        if (/((?:计数|调试|发布|优化|[Ss]anitizer|Release|Debug|RelWithDebInfo|dev) ?版本)/) { print "版本 for a build, which is a 构建 ($1): $_\n"; $bad = 1 }
        if (/(一声不响|撞上了它|栽在它上面|收场|亲自删除|以状态 ?\d+ ?退出|本模型|这一课)/) { print "English word for word ($1): $_\n"; $bad = 1 }
        if (/(深克隆|源简历|释放后又被使用)/) { print "a term that drifts from the one these pages use (深拷贝, 原简历, 释放后使用): $1: $_\n"; $bad = 1 }
        $last = $_;
        END { exit $bad }'
}

# The pictures of memory (docs/memory.md and its translation) are SVG files
# that dot renders from the .dot beside them in docs/pictures/: each
# committed SVG is what its source renders now, and what they show is the
# fixture's six lines, each block live or freed as it is at its moment. The
# rendered pictures are kept as PNG files in the check's folder
# (CI_KEEP_SCRATCH keeps them), to look at after a change.
memory_pictures_hold() {
    local source picture page status=0
    iconv -f GBK -t UTF-8 "$fixture" >"$here/lines" &&
        bash .ci/render-pictures --into "$here/rendered" || return 1
    for source in docs/pictures/*.dot; do
        picture="${source%.dot}.svg"
        if [ ! -e "$picture" ]; then
            echo "$source has no $picture beside it; bash .ci/render-pictures writes it"
            status=1
        elif ! cmp -s "$picture" "$here/rendered/${picture##*/}"; then
            echo "$picture is not what $source renders now; bash .ci/render-pictures writes it anew" \
                "(committed: $(sed -n 's/^<!-- Generated by \(.*\)/\1/p' "$picture"); here: $(dot -V 2>&1))"
            status=1
        fi
    done
    for picture in docs/pictures/*.svg; do
        [ -e "${picture%.svg}.dot" ] || { echo "$picture has no .dot beside it, which it is rendered from"; status=1; }
    done
    for page in docs/memory.md docs/memory.zh-CN.md; do
        perl .ci/memory-picture.pl check "$page" "$here/rendered" "$here/lines" || status=1
    done
    return "$status"
}

# The pages' links: see .ci/links.pl.
pages_link_true() {
    # shellcheck disable=SC2046 # one word per tracked page
    perl .ci/links.pl $(git ls-files '*.md')
}

check --about "1 s" readmes-agree "" "each Chinese page shows the same commands as its English page, in the same order" readmes_agree
check --about "1 s" learner-edits "" \
    "each edit that README.md tells a learner to make (steps 1, 4 and 5, and the \"Try it\" of NOTES.md) matches the code, and its translation quotes the same code" \
    perl .ci/learner-edits.pl check
check --about "1 s" readme-output "" \
    "both READMEs quote the six lines as the fixture has them (output block, deep column, diagram)" \
    readmes_quote_the_program
check --about "1 s" examples-readme-output "preset:dev" \
    "the examples' READMEs quote what each example prints, as it prints it" examples_readme_quotes_them
check --about "1 s" examples-readme-code "" "every C++ block of the examples' READMEs is an example's lines as they stand" \
    examples_readme_quotes_their_code
check --about "20 s" readme-shallow-column "tests check:learner-edits" "both READMEs' shallow column is what the shallow program prints" \
    readmes_quote_the_shallow_program
check --about "1 s" cmd-blocks "" \
    "each step of both READMEs' \"Break it yourself\" has a cmd form in a fold, which runs the same commands as its bash form, in the same order, on the same files" \
    cmd_blocks_match_bash
check --about "1 s" memory-pictures "tool:dot file:/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" \
    "the pictures of memory are what dot renders from their source now, and show the fixture's lines, each block live or freed as at its moment" \
    memory_pictures_hold
check --about "1 s" links "tool:git" \
    "every link of the pages names a file that is there, and a heading of it that is there" \
    pages_link_true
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
    hosted_jobs_as_hacking_says || status=1
    return "$status"
}

# The hosted jobs run what HACKING.md gives a maintainer: each `bash .ci/run`
# command of the workflow, and each preset that its cmake and ctest
# commands name, stand in HACKING.md (its lines joined, since a command may
# break across two).
hosted_jobs_as_hacking_says() {
    local said command preset status=0
    said="$(tr '\n' ' ' <HACKING.md | tr -s ' ')"
    while IFS= read -r command; do
        [[ "$said" == *"$command"* ]] ||
            { echo "the hosted workflow runs '$command', which HACKING.md does not give"; status=1; }
    done < <(grep -o 'bash \.ci/run[ a-z-]*[a-z]' .github/workflows/ci.yml | sort -u)
    while IFS= read -r preset; do
        [[ "$said" == *"\`$preset\`"* ]] ||
            { echo "the hosted workflow builds the preset $preset, which HACKING.md does not name"; status=1; }
    done < <(grep -E '(cmake|ctest|preset in)' .github/workflows/ci.yml | grep -oE '\b(dev|ci)-[a-z0-9-]+' | sort -u)
    return "$status"
}

# bash .ci/rewrite-readme-quotes, run on a copy of the tree, changes
# nothing: the READMEs' quotes are what it writes.
quotes_rewrite_to_themselves() {
    local tree
    ensure_tree rewritten && tree="$(tree_of rewritten)" &&
        in_tree rewritten bash .ci/rewrite-readme-quotes &&
        cmp README.md "$tree/README.md" && cmp README.zh-CN.md "$tree/README.zh-CN.md" &&
        cmp examples/README.md "$tree/examples/README.md" && cmp examples/README.zh-CN.md "$tree/examples/README.zh-CN.md"
}

check --about "1 s" hacking-true "tool:git" \
    "HACKING.md names only files and presets that exist, has a row for each preset and a line for each file of tests/support/, and its --list runs" \
    hacking_is_true
check --about "1 s" readme-quotes-rewritten "" \
    "bash .ci/rewrite-readme-quotes, run on the tree, leaves the READMEs and the examples' READMEs as they are" \
    quotes_rewrite_to_themselves
