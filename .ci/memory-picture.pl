#!/usr/bin/perl
# The pictures of memory (docs/memory.md and its translation) held against
# the six lines and against what the program frees when:
#
#   perl .ci/memory-picture.pl check MARKDOWN RENDERED LINES
#       MARKDOWN shows three pictures, one for each moment, as image links
#       to SVG files of docs/pictures/ in its own language; each is read as
#       dot draws it now, from RENDERED (a folder that bash
#       .ci/render-pictures --into wrote), and held against LINES, the six
#       lines in UTF-8
#
# A node's id is VERSION+MOMENT_ROLE: deep or shallow, the picture's number,
# then a, b, c (the pointers on the stack), ra, rb, rc (the résumés), ea,
# eb, ec (the deep résumés' entries) or e (the one entry that the shallow
# ones share). A live block's last line of text is the words of its line: a
# résumé's is line 1, 3 or 5 ("Ruvo, 男, 29"), an entry's line 2, 4 or 6
# without its label ("1999-10-10, WC"); the shallow entry is line 6, the last
# one set. The blocks drawn freed (a dashed grey box) are those freed by then:
# after delete a, a's résumé and entry; at delete b, b's too in the deep
# version, whose entry is its own. Each stack pointer points to its résumé,
# and each live résumé to its entry through work; a freed block points
# nowhere. An arrow to a freed block is dotted (it dangles), any other solid.
# Each difference is reported; the status is 1 when there is one.
use strict;
use warnings;
use utf8;
use Encode qw(decode_utf8);
use File::Basename qw(dirname basename);
use open qw(:std :encoding(UTF-8));

die "usage: $0 check MARKDOWN RENDERED LINES\n" unless @ARGV == 4 && $ARGV[0] eq 'check';
my (undef, $markdown, $rendered, $lines_file) = map { decode_utf8($_) } @ARGV;

sub lines_of {
    my ($file) = @_;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    chomp(my @lines = <$in>);
    return @lines;
}
my @md = lines_of($markdown);
my @lines = lines_of($lines_file);
my $bad = 0;

sub differs {
    my ($message) = @_;
    print "$markdown: $message\n";
    $bad = 1;
}

# The words of a line as a node shows them: "Ruvo 男 29" is "Ruvo, 男, 29",
# and an entry's line is shown without its "工作经历：".
sub words_of_line {
    my ($n) = @_;
    my $line = $lines[ $n - 1 ] // return '(no such line)';
    $line =~ s/^[^:：]*[:：]\s*// if $n % 2 == 0;
    return join ' ', split / /, $line;
}

sub words_of_node {
    my ($text) = @_;
    my @parts = split /\n/, $text;
    return join ' ', split /\s*[,，]\s*/, $parts[-1] // '';
}

sub unescaped {
    my ($text) = @_;
    $text =~ s/&#(\d+);/chr $1/ge;
    $text =~ s/&lt;/</g;
    $text =~ s/&gt;/>/g;
    $text =~ s/&quot;/"/g;
    $text =~ s/&amp;/&/g;
    return $text;
}

# What an SVG of dot's draws: its nodes (id => [state, text]) and its arrows
# (FROM->TO => dotted or solid); an invisible edge, which keeps a layout in
# place, is drawn as nothing.
sub drawing_of {
    my ($svg) = @_;
    my (%nodes, %arrows);
    while ($svg =~ m{<g id="[^"]*" class="(node|edge)">\s*<title>(.*?)</title>(.*?)</g>}sg) {
        my ($kind, $title, $body) = ($1, unescaped($2), $3);
        my ($shape) = $body =~ m{<(?:path|polygon|ellipse)\b([^>]*)>};
        my $text = join "\n", map { unescaped($_) } $body =~ m{<text\b[^>]*>(.*?)</text>}sg;
        if ($kind eq 'node') {
            my $dashed = defined $shape && $shape =~ /stroke-dasharray/;
            my $grey = defined $shape && $shape =~ /fill="#eeeeee"/;
            my $state = $dashed && $grey ? 'freed' : !$dashed && !$grey ? 'live' : 'half freed';
            $nodes{$title} = [ $state, $text ];
        } elsif (defined $shape) {
            $arrows{$title} = $shape =~ /stroke-dasharray/ ? 'dotted' : 'solid';
        }
    }
    return (\%nodes, \%arrows);
}

my %line_of = (ra => 1, ea => 2, rb => 3, eb => 4, rc => 5, ec => 6, e => 6);
my %roles = (deep => [qw(a b c ra rb rc ea eb ec)], shallow => [qw(a b c ra rb rc e)]);
my %entry_of = (deep => { ra => 'ea', rb => 'eb', rc => 'ec' }, shallow => { ra => 'e', rb => 'e', rc => 'e' });
my %freed = (
    deep    => { 1 => [], 2 => [qw(ra ea)], 3 => [qw(ra ea rb eb)] },
    shallow => { 1 => [], 2 => [qw(ra e)],  3 => [qw(ra e)] },
);

my @pictures;
for my $i (0 .. $#md) {
    push @pictures, [ $i + 1, $1 ] while $md[$i] =~ /!\[[^\]]*\]\(([^)\s]+\.svg)\)/g;
}
differs('shows ' . @pictures . ' pictures, not 3, one for each moment') if @pictures != 3;
my $chinese = $markdown =~ /\.zh-CN\.md$/;
for my $n (1 .. @pictures) {
    my ($line, $link) = @{ $pictures[ $n - 1 ] };
    my $committed = dirname($markdown) . "/$link";
    my $svg_file = "$rendered/" . basename($link);
    if (($link =~ /\.zh-CN\.svg$/ ? 1 : 0) != ($chinese ? 1 : 0)) {
        differs("line $line shows $link, a picture in the other language");
    }
    if (!-e $committed) {
        differs("line $line shows $committed, which is not in the tree");
        next;
    }
    if (!-e $svg_file) {
        differs("line $line shows $committed, but no .dot beside it renders it");
        next;
    }
    my $svg = join "\n", lines_of($svg_file);
    my ($nodes, $arrows) = drawing_of($svg);
    my $where = "the picture of line $line ($link)";
    my %moments = map { /^(?:deep|shallow)(\d)_/ ? ($1 => 1) : () } keys %$nodes;
    my @others = sort grep { $_ != $n } keys %moments;
    if (@others) {
        differs("$where is the page's picture $n, one moment after the other, but it has the nodes of picture @others");
        next;
    }
    my %seen;
    for my $id (sort keys %$nodes) {
        my ($state, $text) = @{ $nodes->{$id} };
        unless ($id =~ /^(deep|shallow)(\d)_(\w+)$/ && grep { $_ eq $3 } @{ $roles{$1} }) {
            differs("$where has the node $id, which stands for no block or pointer");
            next;
        }
        my ($version, $role) = ($1, $3);
        $seen{$version}{$role} = 1;
        my $is_freed = grep { $_ eq $role } @{ $freed{$version}{$n} };
        if ($state ne ($is_freed ? 'freed' : 'live')) {
            differs("$where draws $id $state, but the block it stands for is " . ($is_freed ? 'freed' : 'live')
                    . ' by then (a freed block is a dashed grey box, a live one is neither)');
        } elsif (!$is_freed && defined $line_of{$role}) {
            my $k = $line_of{$role};
            my ($shown, $printed) = (words_of_node($text), words_of_line($k));
            differs("$where: $id shows '$shown', but it stands for line $k, which the program prints as '$printed'")
                if $shown ne $printed;
        }
    }
    for my $version (sort keys %roles) {
        my @missing = grep { !$seen{$version}{$_} } @{ $roles{$version} };
        differs("$where has no node " . join(', ', map { "$version${n}_$_" } @missing)) if @missing;
        my %is_freed = map { ("$version${n}_$_" => 1) } @{ $freed{$version}{$n} };
        my %expected;
        for my $pointer (qw(a b c)) {
            my $resume = "r$pointer";
            $expected{"$version${n}_$pointer->$version${n}_$resume"} = 1;
            $expected{"$version${n}_$resume->$version${n}_$entry_of{$version}{$resume}"} = 1
                unless $is_freed{"$version${n}_$resume"};
        }
        for my $arrow (sort keys %expected) {
            my ($to) = $arrow =~ /->(.*)/;
            my $style = $is_freed{$to} ? 'dotted' : 'solid';
            if (!$arrows->{$arrow}) {
                differs("$where has no arrow $arrow");
            } elsif ($arrows->{$arrow} ne $style) {
                differs("$where draws the arrow $arrow $arrows->{$arrow}, but it points to a "
                        . ($is_freed{$to} ? 'freed block (it dangles: dotted)' : 'live block (solid)'));
            }
        }
        for my $arrow (sort grep { /^$version${n}_/ && !$expected{$_} } keys %$arrows) {
            my ($from) = $arrow =~ /^(.*?)->/;
            differs("$where has the arrow $arrow, which "
                    . ($is_freed{$from} ? 'starts at a freed block, which points nowhere' : 'no pointer of the program is'));
        }
    }
}
exit $bad;
