#!/usr/bin/perl
# The edits that README.md tells a learner to make, read from README.md
# itself, so that an experiment makes the edit the learner makes:
#
#   perl .ci/learner-edits.pl list         each edit: NAME, README.md's line, the file it
#                                          changes (? if it cannot be made), its words
#   perl .ci/learner-edits.pl says NAME    a mistake's second cell: what the tests say
#   perl .ci/learner-edits.pl says-zh NAME the same cell of README.zh-CN.md's row: the
#                                          tests' words for a Chinese learner
#   perl .ci/learner-edits.pl line NAME    README.md's line of the edit (for messages)
#   perl .ci/learner-edits.pl check        each edit made on the tree (in memory): every
#                                          line and name it quotes is in the code
#   perl .ci/learner-edits.pl apply NAME   makes the edit in the tree in the current
#                                          folder; prints FILE FIRST LAST, the lines of
#                                          the changed file that it touched
#
# Run from the root of a tree. The edits are:
#   shallow    step 1: the lesson's shallow line in place of its deep one (the
#              two code lines of README.md's first cpp block), in the file that
#              step 1 names
#   copyable   step 4: "remove the four `X` lines from `FILE`"
#   unflushed  the shallow edit, and then the "Try it: with `NEW` in place of
#              `OLD` in `PLACE`" of NOTES.md, the learners' notes that README.md's
#              questions link to
#   mistake-N  row N of step 5's table ("| The mistake | ..."): the first cell
#
# To add a mistake, add a row to that table (and its translation to
# README.zh-CN.md's) whose first cell says the edit in one of these forms,
# then run `bash .ci/run learner-edits ownership-mistakes`:
#   `CODE` left out of `PLACE`                   the line CODE removed
#   `CODE` written twice                         the line CODE, and a copy after it
#   `NEW` in place of `OLD` [in `PLACE`]         each OLD (any piece of a line) made NEW
#   `NEW` in place of the last line of `FUNC`    the last line of FUNC's body made NEW
#   `CODE` moved up, before ... `NAME` ...       the line CODE moved to just before
#                                                the first line that calls NAME
#   `CODE` as the first line of `FUNC`           CODE put first in FUNC's body
# Anything after these words (", so that ...") is for the reader. A PLACE
# is a file (`app/main.cpp`) or a function (`Resume::~Resume`); without
# one, CODE or OLD must stand in exactly one of the learner's files
# (model/ and app/). A line is matched without its indentation, and a new
# line gets the indentation of the line it goes beside.
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

my $readme = 'README.md';
my $translation = 'README.zh-CN.md';
my $notes = 'NOTES.md';
my @learner_files = sort(glob('model/*.h'), glob('model/*.cpp'), glob('app/*.cpp'));

sub read_lines {
    my ($file) = @_;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    chomp(my @lines = <$in>);
    return @lines;
}
my @md = read_lines($readme);

my %number = (one => 1, two => 2, three => 3, four => 4, five => 5, six => 6, seven => 7, eight => 8);

# ---- The edits, as README.md words them ------------------------------------

# Each edit: name, README.md's line, the words, and a list of steps, each
# [file-or-undef, phrase] for the phrase parser, or a ready step.
my @edits;

# The words of a paragraph (its lines joined) that starts at line $i.
sub paragraph_at {
    my ($i) = @_;
    my @words;
    for (; $i <= $#md && $md[$i] =~ /\S/; $i++) { push @words, $md[$i] }
    return join ' ', @words;
}

# Step 1, from the lesson's first cpp block: its two lines of code, the
# deep one and then the shallow one.
{
    my ($start) = grep { $md[$_] eq '```cpp' } 0 .. $#md;
    my @code;
    if (defined $start) {
        for (my $i = $start + 1; $i <= $#md && $md[$i] ne '```'; $i++) {
            push @code, [$i + 1, $md[$i]] if $md[$i] =~ /\S/ && $md[$i] !~ m{^\s*//};
        }
    }
    my ($step) = grep { $md[$_] =~ /^\*\*1\. / } 0 .. $#md;
    my $file = defined $step && paragraph_at($step) =~ /In `([^`]+)`, put the lesson's shallow line/ ? $1 : undef;
    push @edits, {
        name => 'shallow', line => @code == 2 ? $code[0][0] : defined $step ? $step + 1 : 0,
        words => @code == 2 ? "the lesson's deep line, which step 1 (README.md:" . (defined $step ? $step + 1 : "?")
            . ") replaces with README.md:$code[1][0]'s shallow one" : "step 1: the shallow line in place of the deep one",
        problem => @code != 2 ? "README.md's first cpp block should hold two lines of code, the deep one and the shallow one"
            : !defined $file ? "step 1 should say \"In `FILE`, put the lesson's shallow line in place of the deep one\""
            : undef,
        steps => @code == 2 ? [{ kind => 'replace-line', file => $file, old => $code[0][1], new => $code[1][1],
                                 old_line => $code[0][0], new_line => $code[1][0] }] : [],
    };
}

# The words of a list item or a paragraph of LINES (README.md's unless
# given) from line $i on: its lines up to a blank one or the next item.
sub item_at {
    my ($i, @lines) = @_;
    @lines = @md unless @lines;
    my @words = ($lines[$i]);
    for ($i++; $i <= $#lines && $lines[$i] =~ /\S/ && $lines[$i] !~ /^\s*- /; $i++) { push @words, trim($lines[$i]) }
    return join ' ', @words;
}

# Step 4: "remove the four `= delete` lines from `model/Resume.h`".
{
    my ($step) = grep { $md[$_] =~ /^\*\*4\. / } 0 .. $#md;
    my $words = defined $step ? paragraph_at($step) : '';
    my @steps;
    if ($words =~ /remove the (\w+) `([^`]+)` lines from `([^`]+)`/ && $number{$1}) {
        @steps = ({ kind => 'remove-containing', file => $3, code => $2, count => $number{$1} });
    }
    push @edits, {
        name => 'copyable', line => defined $step ? $step + 1 : 0, words => "step 4: $2 lines removed",
        problem => @steps ? undef : 'step 4 should say "remove the N `CODE` lines from `FILE`"', steps => \@steps,
    };
}

# The question on std::endl, which README.md's questions link to in the
# learners' notes: its "Try it: with `NEW` in place of `OLD` in `PLACE`", on
# the shallow copy.
{
    my @notes = -f $notes ? read_lines($notes) : ();
    my ($at) = grep { $notes[$_] =~ /Try it: with / } 0 .. $#notes;
    my $phrase = defined $at && item_at($at, @notes) =~ /Try it: with (.*?), the / ? $1 : '';
    push @edits, {
        name => 'unflushed', line => defined $at ? $at + 1 : 0, page => $notes, words => $phrase, after => 'shallow',
        problem => $phrase ? undef : "$notes should say \"Try it: with `NEW` in place of `OLD` in `PLACE`, the ...\"",
        phrase => $phrase,
    };
}

# The cells of a table row.
sub cells {
    my ($row) = @_;
    $row =~ s/^\s*\||\|\s*$//g;
    return map { s/^\s+|\s+$//gr } split /\|/, $row;
}

# The rows of a table whose header row starts with $header: [line, cells].
sub table_rows {
    my ($header, @lines) = @_;
    my ($start) = grep { index($lines[$_], $header) == 0 } 0 .. $#lines;
    return () unless defined $start;
    my @rows;
    for (my $i = $start + 2; $i <= $#lines && $lines[$i] =~ /^\|/; $i++) {
        push @rows, [$i + 1, [cells($lines[$i])]];
    }
    return @rows;
}

# Step 5's table.
my @mistake_rows = table_rows('| The mistake |', @md);
for my $k (0 .. $#mistake_rows) {
    my ($line, $cells) = @{ $mistake_rows[$k] };
    push @edits, { name => 'mistake-' . ($k + 1), line => $line, words => $cells->[0], phrase => $cells->[0],
                   says => $cells->[1] // '' };
}

# ---- Finding code ----------------------------------------------------------

my %files;    # file => [lines], as the edits leave them
sub lines_of {
    my ($file) = @_;
    $files{$file} //= [ -f $file ? read_lines($file) : () ];
    return $files{$file};
}

sub trim { return $_[0] =~ s/^\s+|\s+$//gr }
sub indent_of { return $_[0] =~ /^(\s*)/ ? $1 : '' }

# The lines of a function's body in a file: from the line after its "{"
# to the line before its "}" (both at the start of a line).
sub function_body {
    my ($function) = @_;
    for my $file (@learner_files) {
        my $lines = lines_of($file);
        for my $i (0 .. $#$lines) {
            next unless $lines->[$i] =~ /^(?=\S)(?:.*?[^\w:])?\Q$function\E\s*\(/ && $lines->[$i] !~ /;\s*$/;
            my $open = $i;
            $open++ while $open <= $#$lines && $lines->[$open] !~ /^\{/;
            my $close = $open;
            $close++ while $close <= $#$lines && $lines->[$close] !~ /^\}/;
            return ($file, $open + 1, $close - 1) if $close <= $#$lines;
        }
    }
    return;
}

# Where a PLACE is: (file, first line, last line), 0-based; a function's
# body, or a whole file.
sub place {
    my ($place) = @_;
    if ($place =~ m{/|\.(?:cpp|h)$}) {
        return -f $place ? ($place, 0, $#{ lines_of($place) }) : die "no file $place\n";
    }
    my @body = function_body($place) or die "no function $place in @learner_files\n";
    return @body;
}

# The places where a piece of code stands: [file, index] for each line
# that is the code (without its indentation), or that holds it when $inside.
sub find_code {
    my ($code, $inside, @where) = @_;
    @where = map { [$_, 0, $#{ lines_of($_) }] } @learner_files unless @where;
    my @found;
    for my $w (@where) {
        my ($file, $first, $last) = @$w;
        my $lines = lines_of($file);
        for my $i ($first .. $last) {
            push @found, [$file, $i] if $inside ? index($lines->[$i], $code) >= 0 : trim($lines->[$i]) eq $code;
        }
    }
    return @found;
}

sub where_words { return @_ ? " in $_[0]" : " in the learner's files (@learner_files)" }

# The one line that is CODE, in PLACE or anywhere in the learner's files.
sub the_line {
    my ($code, $place) = @_;
    my @where = defined $place ? ([place($place)]) : ();
    my @found = find_code($code, 0, @where);
    die "no line `$code`" . where_words($place // ()) . "\n" unless @found;
    die "`$code` stands on " . @found . " lines" . where_words($place // ()) . ", not one\n" if @found > 1;
    return @{ $found[0] };
}

# The identifiers of a piece of code, strings and keywords left out.
my %keyword = map { $_ => 1 } qw(alignas alignof auto bool break case catch char class const const_cast constexpr
    continue decltype default delete do double dynamic_cast else enum explicit extern false final float for friend
    if inline int long mutable namespace new noexcept nullptr operator override private protected public
    reinterpret_cast return short signed sizeof static static_cast struct switch template this throw true try
    typedef typename unsigned using virtual void volatile while);
sub identifiers {
    my ($code) = @_;
    $code =~ s/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'//g;
    return grep { !$keyword{$_} } $code =~ /\b([A-Za-z_]\w*)\b/g;
}

# The identifiers of the learner's files as they stand, comments and
# strings left out.
my %known;
sub known_identifiers {
    return \%known if %known;
    for my $file (@learner_files) {
        my $text = join "\n", read_lines($file);
        $text =~ s{//[^\n]*|/\*.*?\*/}{}gs;
        $known{$_} = 1 for identifiers($text);
    }
    return \%known;
}

# New code must name only what the code has: a line that README.md quotes
# with a name the code no longer has is stale.
sub names_are_known {
    my ($code) = @_;
    my @unknown = grep { !known_identifiers()->{$_} } identifiers($code);
    die "`$code` names " . join(', ', map {"`$_`"} @unknown) . ", which no learner's file has (@learner_files)\n"
        if @unknown;
}

# ---- The phrases of a mistake ----------------------------------------------

sub step_of_phrase {
    my ($phrase) = @_;
    my $code = qr/`([^`]+)`/;
    return { kind => 'remove', code => $1, place => $2 } if $phrase =~ /^$code left out of $code/;
    return { kind => 'twice', code => $1 } if $phrase =~ /^$code written twice/;
    return { kind => 'last-line', new => $1, place => $2 } if $phrase =~ /^$code in place of the last line of $code/;
    return { kind => 'in-place', new => $1, old => $2, place => $3 } if $phrase =~ /^$code in place of $code(?: in $code)?/;
    return { kind => 'move-before', code => $1, calls => $2 } if $phrase =~ /^$code moved up, before [^`]*$code/;
    return { kind => 'first-line', new => $1, place => $2 } if $phrase =~ /^$code as the first line of $code/;
    die "its words are in none of the forms that .ci/learner-edits.pl knows (see the top of that file)\n";
}

# Makes one step on the files in %files; returns [file, first, last], the
# 1-based lines of the file that it touched.
sub make_step {
    my ($s) = @_;
    my $k = $s->{kind};
    if ($k eq 'replace-line') {
        my ($file, $i) = the_line(trim($s->{old}), $s->{file});
        names_are_known($s->{new});
        lines_of($file)->[$i] = indent_of(lines_of($file)->[$i]) . trim($s->{new});
        return [$file, $i + 1, $i + 1];
    }
    if ($k eq 'remove-containing') {
        my @found = find_code($s->{code}, 1, [place($s->{file})]);
        die "`$s->{code}` stands on " . @found . " lines of $s->{file}, not $s->{count}\n" if @found != $s->{count};
        my $lines = lines_of($s->{file});
        splice @$lines, $_->[1], 1 for reverse @found;
        return [$s->{file}, $found[0][1] + 1, $found[0][1] + 1];
    }
    if ($k eq 'remove') {
        my ($file, $i) = the_line($s->{code}, $s->{place});
        splice @{ lines_of($file) }, $i, 1;
        return [$file, $i + 1, $i + 1];
    }
    if ($k eq 'twice') {
        my ($file, $i) = the_line($s->{code});
        splice @{ lines_of($file) }, $i + 1, 0, lines_of($file)->[$i];
        return [$file, $i + 2, $i + 2];
    }
    if ($k eq 'in-place') {
        my @where = defined $s->{place} ? ([place($s->{place})]) : ();
        my @found = find_code($s->{old}, 1, @where);
        die "no line holds `$s->{old}`" . where_words($s->{place} // ()) . "\n" unless @found;
        my %in = map { $_->[0] => 1 } @found;
        die "`$s->{old}` stands in " . join(' and ', sort keys %in) . "; say which file or function\n" if keys %in > 1;
        names_are_known($s->{new});
        my $lines = lines_of($found[0][0]);
        $lines->[$_->[1]] =~ s/\Q$s->{old}\E/$s->{new}/g for @found;
        return [$found[0][0], $found[0][1] + 1, $found[-1][1] + 1];
    }
    if ($k eq 'last-line' || $k eq 'first-line') {
        my ($file, $first, $last) = place($s->{place});
        die "`$s->{place}` is a file; the edit needs a function\n" if $s->{place} =~ m{/|\.(?:cpp|h)$};
        names_are_known($s->{new});
        my $lines = lines_of($file);
        if ($k eq 'last-line') {
            $lines->[$last] = indent_of($lines->[$last]) . $s->{new};
            return [$file, $last + 1, $last + 1];
        }
        splice @$lines, $first, 0, indent_of($lines->[$first]) . $s->{new};
        return [$file, $first + 1, $first + 1];
    }
    if ($k eq 'move-before') {
        my ($file, $i) = the_line($s->{code});
        my $lines = lines_of($file);
        my ($to) = grep { $lines->[$_] =~ /\b\Q$s->{calls}\E\s*\(/ } 0 .. $#$lines;
        die "no line of $file calls `$s->{calls}`\n" unless defined $to;
        die "the first call of `$s->{calls}` in $file comes after `$s->{code}`\n" if $to > $i;
        my $moved = splice @$lines, $i, 1;
        splice @$lines, $to, 0, indent_of($lines->[$to]) . trim($moved);
        return [$file, $to + 1, $i + 1];
    }
    die "no step of kind $k\n";
}

sub steps_of {
    my ($edit) = @_;
    die "$edit->{problem}\n" if $edit->{problem};
    my @steps;
    if ($edit->{after}) {
        my ($before) = grep { $_->{name} eq $edit->{after} } @edits;
        push @steps, steps_of($before);
    }
    push @steps, @{ $edit->{steps} // [] };
    push @steps, step_of_phrase($edit->{phrase}) if defined $edit->{phrase};
    return @steps;
}

# Makes an edit on the files, and returns what its last step touched.
sub make_edit {
    my ($edit) = @_;
    my $touched;
    $touched = make_step($_) for steps_of($edit);
    return $touched;
}

# ---- The translation -------------------------------------------------------

# Each row of README.zh-CN.md's table of mistakes quotes the code of its
# row in README.md (and may quote more); its second cell is what the tests
# say to a Chinese learner, which the experiments hold against the tests.
my @zh_rows = table_rows('| 错误 |', read_lines($translation));
sub translation_problems {
    return ("$translation: its table of mistakes has " . @zh_rows . ' rows, README.md\'s ' . @mistake_rows)
        if @zh_rows != @mistake_rows;
    my @problems;
    for my $k (0 .. $#mistake_rows) {
        my ($line, $cells) = @{ $mistake_rows[$k] };
        my ($zh_line, $zh_cells) = @{ $zh_rows[$k] };
        my %quoted = map { $_ => 1 } $zh_cells->[0] =~ /`([^`]+)`/g;
        my @missing = grep { !$quoted{$_} } $cells->[0] =~ /`([^`]+)`/g;
        push @problems, "$translation:$zh_line: the row does not quote " . join(', ', map {"`$_`"} @missing)
            . ", as README.md:$line does" if @missing;
        push @problems, "$translation:$zh_line: the row says nothing of what the tests say"
            if ($zh_cells->[1] // '') eq '';
    }
    return @problems;
}

# ---- The commands ----------------------------------------------------------

my $command = shift // '';
if ($command eq 'list') {
    for my $edit (@edits) {
        %files = ();
        my $touched = eval { make_edit($edit) };
        print "$edit->{name}\t", $edit->{page} // $readme, ":$edit->{line}\t", $touched ? $touched->[0] : '?', "\t$edit->{words}\n";
    }
    exit 0;
}
if ($command eq 'says' || $command eq 'says-zh' || $command eq 'line') {
    my ($edit) = grep { $_->{name} eq ($ARGV[0] // '') } @edits or die "no edit named " . ($ARGV[0] // '') . "\n";
    if ($command eq 'line') {
        print "$edit->{line}\n";
    } elsif ($command eq 'says') {
        print "$edit->{says}\n";
    } else {
        my ($k) = $edit->{name} =~ /^mistake-(\d+)$/ or die "$edit->{name} is not a row of the table of mistakes\n";
        my $row = $zh_rows[$k - 1] or die "$translation has no row $k in its table of mistakes\n";
        print "$translation:$row->[0]\t", $row->[1][1] // '', "\n";
    }
    exit 0;
}
if ($command eq 'check') {
    my $bad = 0;
    my %failed;
    for my $edit (@edits) {
        %files = ();
        # An edit made after a stale one is not reported again.
        next if $edit->{after} && $failed{ $edit->{after} };
        my $ok = eval {
            make_edit($edit);
            die "the row says nothing of what the tests say\n" if defined $edit->{says} && $edit->{says} eq '';
            1;
        };
        next if $ok;
        print $edit->{page} // $readme, ":$edit->{line}: $edit->{words}\n    the code no longer matches: $@";
        $failed{ $edit->{name} } = $bad = 1;
    }
    for my $problem (translation_problems()) {
        print "$problem\n";
        $bad = 1;
    }
    print "README.md's ", scalar(@edits), " edits for the learner all match the code\n" unless $bad;
    exit $bad;
}
if ($command eq 'apply') {
    my ($edit) = grep { $_->{name} eq ($ARGV[0] // '') } @edits or die "no edit named " . ($ARGV[0] // '') . "\n";
    my $touched = eval { make_edit($edit) } or die(($edit->{page} // $readme) . ":$edit->{line}: $edit->{words}: $@");
    for my $file (sort keys %files) {
        open my $out, '>', $file or die "cannot write $file: $!\n";
        print $out "$_\n" for @{ $files{$file} };
    }
    print "@$touched\n";
    exit 0;
}
die "usage: perl .ci/learner-edits.pl list | check | apply NAME | says NAME | says-zh NAME | line NAME\n";
