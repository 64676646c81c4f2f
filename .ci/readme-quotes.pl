#!/usr/bin/perl
# What a README quotes of the program's six lines, held against the lines
# themselves (LINES, in UTF-8, one a line):
#
#   perl .ci/readme-quotes.pl output  README TABLE-HEADER LINES
#       the first text block (the six lines as printed), the deep column of
#       the table whose header row starts with TABLE-HEADER, and the nodes of
#       the flowchart's deep and shallow subgraphs
#   perl .ci/readme-quotes.pl shallow README TABLE-HEADER LINES
#       the shallow column of that table
#   perl .ci/readme-quotes.pl mistakes README TABLE-HEADER RECORD KEY
#       writes the second cell of each row of the table of mistakes whose
#       header row starts with TABLE-HEADER from the experiments' RECORD
#       (NAME<TAB>KEY<TAB>WORDS a line; the nth row is mistake-n), and the
#       text block after "ctest --preset dev -R PrintsTheSixLines" from its
#       "story" lines
#   perl .ci/readme-quotes.pl rewrite README TABLE-HEADER LINES SHALLOW-LINES
#       writes all of those into README from the lines, a shallow cell in
#       bold where it differs from the deep one (.ci/rewrite-readme-quotes
#       runs it for both READMEs, from the fixture)
#
# Each difference is reported with the README's line number; the status is
# 1 when there is one.
use strict;
use warnings;
use utf8;
use Encode qw(decode_utf8);
use open qw(:std :encoding(UTF-8));

my ($what, $readme, $header, $lines_file) = map { decode_utf8($_) } @ARGV;
my @lines;
if ($what ne 'mistakes') {
    open my $in, '<', $lines_file or die "cannot read $lines_file: $!\n";
    chomp(@lines = <$in>);
}
open my $md, '<', $readme or die "cannot read $readme: $!\n";
chomp(my @md = <$md>);
my $bad = 0;

sub differs {
    my ($number, $message) = @_;
    print "$readme:$number: $message\n";
    $bad = 1;
}

# The line of the program's output that a quote stands for.
sub line_of {
    my ($n) = @_;
    return $lines[$n - 1] // '(no such line)';
}

sub first_text_block {
    my ($start) = grep { $md[$_] eq '```text' } 0 .. $#md or return differs(0, 'has no ```text block');
    my $n = 0;
    for (my $i = $start + 1; $i <= $#md && $md[$i] !~ /^```/; $i++) {
        $n++;
        differs($i + 1, "line $n of the output block says '$md[$i]', but the program prints '" . line_of($n) . "'")
            if $md[$i] ne line_of($n);
    }
    differs($start + 1, "the output block has $n lines, but the program prints " . @lines) if $n != @lines;
}

# The table of the lines: a line number, the deep column, the shallow one;
# bold marks are dropped.
sub table_column {
    my ($column, $name) = @_;
    my ($start) = grep { index($md[$_], $header) == 0 } 0 .. $#md
        or return differs(0, "has no table whose header starts with '$header'");
    my %seen;
    for (my $i = $start + 2; $i <= $#md && $md[$i] =~ /^\|/; $i++) {
        (my $row = $md[$i]) =~ s/^\||\|$//g;
        my @cells = map { s/\*\*//gr =~ s/^\s+|\s+$//gr } split /\|/, $row;
        my ($n, $cell) = ($cells[0], $cells[$column] // '');
        $seen{$n} = 1;
        differs($i + 1, "the $name column's line $n says '$cell', but the program prints '" . line_of($n) . "'")
            if $cell ne line_of($n);
    }
    my @missing = grep { !$seen{$_} } 1 .. @lines;
    differs($start + 1, "the table has no row for line(s) @missing") if @missing;
}

# A node of the diagram shows a résumé ("a: Ruvo, 男, 29") or an entry
# ("entry:<br>1999-10-10, WC"): its data, after the label, is the line's
# words; an entry's line is shown without its "工作经历：".
sub data_of_node {
    my ($text) = @_;
    my $data = $text =~ /<br>(.*)$/ ? $1 : $text =~ s/^[^:：]*[:：]\s*//r;
    return join ' ', split /\s*[,，]\s*/, $data;
}

sub data_of_line {
    my ($line, $is_entry) = @_;
    return $is_entry ? $line =~ s/^[^:：]*[:：]\s*//r : $line;
}

# In the deep subgraph, each résumé and its own entry: lines 1 to 6 in
# order. In the shallow one, the three résumés (lines 1, 3, 5) and the one
# entry that all share, the last one set (line 6).
sub diagram {
    my ($start) = grep { $md[$_] eq '```mermaid' && ($md[$_ + 1] // '') =~ /^flowchart/ } 0 .. $#md
        or return differs(0, 'has no mermaid flowchart');
    my (%nodes, $subgraph);
    for (my $i = $start + 1; $i <= $#md && $md[$i] !~ /^```/; $i++) {
        if ($md[$i] =~ /^\s*subgraph\s+(\w+)/) { $subgraph = $1; next }
        if ($md[$i] =~ /^\s*end\s*$/) { undef $subgraph; next }
        next unless defined $subgraph;
        while ($md[$i] =~ /(\w+)\["([^"]*)"\]/g) {
            my ($id, $text) = ($1, $2);
            my $kind = $text =~ /<br>/ ? "entries" : "résumés";
            push @{ $nodes{$subgraph}{$kind} }, [$i + 1, $id, $text];
        }
    }
    my %expected = (
        deep    => { 'résumés' => [1, 3, 5], entries => [2, 4, 6] },
        shallow => { 'résumés' => [1, 3, 5], entries => [6] },
    );
    for my $subgraph (sort keys %expected) {
        for my $kind (sort keys %{ $expected{$subgraph} }) {
            my @want = @{ $expected{$subgraph}{$kind} };
            my @got = @{ $nodes{$subgraph}{$kind} // [] };
            if (@got != @want) {
                differs($start + 1, "the diagram's $subgraph subgraph has " . @got . " nodes of $kind, not " . @want);
                next;
            }
            for my $k (0 .. $#want) {
                my ($number, $id, $text) = @{ $got[$k] };
                my $line = line_of($want[$k]);
                differs($number, "the diagram's $subgraph node $id says '$text', but it stands for line $want[$k], '$line'")
                    if data_of_node($text) ne data_of_line($line, $kind eq 'entries');
            }
        }
    }
}

# Rewrites every quote from the lines, in place.
sub rewrite {
    my ($shallow_file) = @_;
    open my $sin, '<', $shallow_file or die "cannot read $shallow_file: $!\n";
    chomp(my @shallow = <$sin>);
    my ($start) = grep { $md[$_] eq '```text' } 0 .. $#md;
    if (defined $start) {
        my $end = $start + 1;
        $end++ while $end <= $#md && $md[$end] !~ /^```/;
        splice @md, $start + 1, $end - $start - 1, @lines;
    }
    my ($table) = grep { index($md[$_], $header) == 0 } 0 .. $#md;
    for (my $i = ($table // $#md) + 2; defined $table && $i <= $#md && $md[$i] =~ /^\|/; $i++) {
        my ($n) = $md[$i] =~ /^\|\s*(\d+)\s*\|/ or next;
        my ($deep, $flat) = ($lines[$n - 1] // '', $shallow[$n - 1] // '');
        my $cell = $flat eq $deep ? $flat : $flat =~ /^([^:：]*[:：])(.*)$/ ? "$1**$2**" : "**$flat**";
        $md[$i] = "| $n | $deep | $cell |";
    }
    my ($chart) = grep { $md[$_] eq '```mermaid' && ($md[$_ + 1] // '') =~ /^flowchart/ } 0 .. $#md;
    my ($subgraph, %count);
    my %want = (deep => [[1, 3, 5], [2, 4, 6]], shallow => [[1, 3, 5], [6]]);
    for (my $i = ($chart // $#md) + 1; defined $chart && $i <= $#md && $md[$i] !~ /^```/; $i++) {
        if ($md[$i] =~ /^\s*subgraph\s+(\w+)/) { $subgraph = $1; next }
        if ($md[$i] =~ /^\s*end\s*$/) { undef $subgraph; next }
        next unless defined $subgraph && $want{$subgraph};
        $md[$i] =~ s{(\w+)\["([^"]*)"\]}{
            my ($id, $text) = ($1, $2);
            my $entry = $text =~ /<br>/ ? 1 : 0;
            my $n = $want{$subgraph}[$entry][ $count{$subgraph}{$entry}++ ];
            my $data = join $text =~ /，/ ? '，' : ', ', split / /, data_of_line(line_of($n), $entry);
            my $label = $entry ? $text =~ s/<br>.*$//r : $text =~ s/[:：].*$//r;
            my $colon = $entry ? '<br>' : ($text =~ /^[^:：]*([:：]\s*)/ ? $1 : ': ');
            "$id\[\"$label$colon$data\"\]";
        }ge;
    }
    open my $out, '>', $readme or die "cannot write $readme: $!\n";
    print $out "$_\n" for @md;
}

# Writes the table's cells and the story's block from the record.
sub mistakes {
    my ($record, $key) = @_;
    open my $rin, '<', $record or die "cannot read $record: $!\n";
    my (%said, @story);
    while (my $line = <$rin>) {
        chomp $line;
        my ($name, $k, $words) = split /\t/, $line, 3;
        next unless defined $words && $k eq $key;
        if ($name eq 'story') { push @story, $words } else { $said{$name} = $words }
    }
    my ($table) = grep { index($md[$_], $header) == 0 } 0 .. $#md;
    for (my $i = ($table // $#md) + 2, my $k = 1; defined $table && $i <= $#md && $md[$i] =~ /^\|/; $i++, $k++) {
        next unless defined $said{"mistake-$k"};
        my ($first) = $md[$i] =~ /^(\|[^|]*\|)/;
        $md[$i] = "$first $said{\"mistake-$k\"} |";
    }
    my ($command) = grep { $md[$_] =~ /ctest --preset dev -R PrintsTheSixLines/ } 0 .. $#md;
    if (defined $command && @story) {
        my ($start) = grep { $_ > $command && $md[$_] eq '```text' } $command .. $#md;
        my $end = $start + 1;
        $end++ while $end <= $#md && $md[$end] !~ /^```/;
        splice @md, $start + 1, $end - $start - 1, @story;
    }
    open my $out, '>', $readme or die "cannot write $readme: $!\n";
    print $out "$_\n" for @md;
}

if ($what eq 'mistakes') {
    mistakes(decode_utf8($ARGV[3] // die "usage: $0 mistakes README TABLE-HEADER RECORD KEY\n"), decode_utf8($ARGV[4] // ''));
} elsif ($what eq 'rewrite') {
    rewrite(decode_utf8($ARGV[4] // die "usage: $0 rewrite README TABLE-HEADER LINES SHALLOW-LINES\n"));
} elsif ($what eq 'output') {
    first_text_block();
    table_column(1, 'deep');
    diagram();
} elsif ($what eq 'shallow') {
    table_column(2, 'shallow');
} else {
    die "usage: $0 output|shallow README TABLE-HEADER LINES\n";
}
exit $bad;
