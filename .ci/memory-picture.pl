#!/usr/bin/perl
# The pictures of memory (docs/memory.md and its translation), rendered as
# the code host renders them and held against the six lines:
#
#   perl .ci/memory-picture.pl page MARKDOWN MERMAID-JS
#       prints an HTML page that renders each mermaid block of MARKDOWN with
#       MERMAID-JS, then lists in <pre id="nodes"> each rendered node: its
#       picture's number, its id, whether it is drawn freed, and its text
#       (a line break as \n); or why a block did not render
#   perl .ci/memory-picture.pl check MARKDOWN NODES LINES
#       holds that list (NODES, the page's <pre id="nodes"> as text) against
#       LINES, the six lines in UTF-8
#
# A node's id is VERSION+MOMENT_ROLE: deep or shallow, the picture's number,
# then a, b, c (the pointers on the stack), ra, rb, rc (the résumés), ea,
# eb, ec (the deep résumés' entries) or e (the one entry that the shallow
# ones share). A live block's text ends with the words of its line: a
# résumé's is line 1, 3 or 5 ("Ruvo, 男, 29"), an entry's line 2, 4 or 6
# without its label ("1999-10-10, WC"); the shallow entry is line 6, the last
# one set. The blocks drawn freed (class freed) are those freed by then:
# after delete a, a's résumé and entry; at delete b, b's too in the deep
# version, whose entry is its own. Each difference is reported; the status
# is 1 when there is one.
use strict;
use warnings;
use utf8;
use Encode qw(decode_utf8);
use open qw(:std :encoding(UTF-8));

my ($what, $markdown, @rest) = map { decode_utf8($_) } @ARGV;
open my $md, '<', $markdown or die "cannot read $markdown: $!\n";
chomp(my @md = <$md>);
close $md;

# The mermaid blocks: [line number of the fence, source].
my (@blocks, $open);
for my $i (0 .. $#md) {
    if (!defined $open && $md[$i] eq '```mermaid') { $open = [ $i + 1, '' ]; next }
    if (defined $open && $md[$i] =~ /^```/) { push @blocks, $open; undef $open; next }
    $open->[1] .= "$md[$i]\n" if defined $open;
}

if ($what eq 'page') {
    my ($mermaid) = @rest;
    my $sources = join '', map {
        (my $source = $_->[1]) =~ s/&/&amp;/g;
        $source =~ s/</&lt;/g;
        qq{<pre class="source">$source</pre>\n}
    } @blocks;
    print <<"HTML";
<!doctype html>
<html><head><meta charset="utf-8"><script src="file://$mermaid"></script>
<style>body { margin: 8px; background: white; font-family: sans-serif } .source { display: none }</style></head>
<body>
$sources<div id="pictures"></div><pre id="nodes"></pre>
<script>
mermaid.initialize({ startOnLoad: false });
(async () => {
  const listed = [];
  let n = 0;
  for (const source of document.querySelectorAll('.source')) {
    n++;
    const picture = document.createElement('div');
    document.getElementById('pictures').appendChild(picture);
    try {
      picture.innerHTML = (await mermaid.render('picture' + n, source.textContent)).svg;
    } catch (error) {
      listed.push(n + '\\tfailed\\t\\t' + String(error).replace(/\\s+/g, ' '));
      continue;
    }
    for (const node of picture.querySelectorAll('g.node')) {
      const id = node.id.replace(/^picture\\d+-flowchart-/, '').replace(/-\\d+\$/, '');
      const label = (node.querySelector('.nodeLabel') || node).cloneNode(true);
      for (const br of label.querySelectorAll('br')) br.replaceWith('\\n');
      listed.push(n + '\\t' + id + '\\t' + (node.classList.contains('freed') ? 'freed' : 'live') + '\\t'
        + label.textContent.trim().replace(/\\n/g, '\\\\n'));
    }
  }
  document.getElementById('nodes').textContent = 'rendered\\n' + listed.join('\\n');
})();
</script></body></html>
HTML
    exit 0;
}

die "usage: $0 page MARKDOWN MERMAID-JS, or $0 check MARKDOWN NODES LINES\n" unless $what eq 'check' && @rest == 2;
my ($nodes_file, $lines_file) = @rest;
open my $in, '<', $lines_file or die "cannot read $lines_file: $!\n";
chomp(my @lines = <$in>);
open my $listing, '<', $nodes_file or die "cannot read $nodes_file: $!\n";
chomp(my @listed = <$listing>);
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
    my @parts = split /\\n/, $text;
    return join ' ', split /\s*[,，]\s*/, $parts[-1] // '';
}

my %line_of = (ra => 1, ea => 2, rb => 3, eb => 4, rc => 5, ec => 6, e => 6);
my %roles = (deep => [qw(a b c ra rb rc ea eb ec)], shallow => [qw(a b c ra rb rc e)]);
my %freed = (
    deep    => { 1 => [], 2 => [qw(ra ea)], 3 => [qw(ra ea rb eb)] },
    shallow => { 1 => [], 2 => [qw(ra e)],  3 => [qw(ra e)] },
);

shift @listed if @listed && $listed[0] eq 'rendered';
differs("has " . @blocks . " mermaid blocks, not 3, one for each moment") if @blocks != 3;
my %seen;
for (@listed) {
    my ($picture, $id, $state, $text) = split /\t/, $_, 4;
    if ($id eq 'failed') {
        differs("the mermaid block at line $blocks[$picture - 1][0] does not render: $text");
        next;
    }
    next unless $id =~ /^(deep|shallow)(\d)_(\w+)$/;
    my ($version, $moment, $role) = ($1, $2, $3);
    differs("picture $picture has the node $id, which belongs to picture $moment") if $moment != $picture;
    $seen{$version}{$moment}{$role} = 1;
    my $is_freed = grep { $_ eq $role } @{ $freed{$version}{$moment} // [] };
    if (($state eq 'freed') != $is_freed) {
        differs("$id is drawn $state, but the block it stands for is " . ($is_freed ? 'freed' : 'live') . " by then");
    } elsif (!$is_freed && defined $line_of{$role}) {
        my $n = $line_of{$role};
        my ($shown, $printed) = (words_of_node($text), words_of_line($n));
        differs("$id shows '$shown', but it stands for line $n, which the program prints as '$printed'")
            if $shown ne $printed;
    }
}
for my $version (sort keys %roles) {
    for my $moment (1 .. 3) {
        my @missing = grep { !$seen{$version}{$moment}{$_} } @{ $roles{$version} };
        differs("picture $moment has no node " . join(', ', map { "$version${moment}_$_" } @missing)) if @missing;
    }
}
exit $bad;
