#!/usr/bin/perl
# Every link between the project's pages leads somewhere: each relative
# link of a Markdown file names a file that is there, and its #part, if it
# has one, names a heading of that page as GitHub makes its anchor (the
# heading in lower case, its punctuation dropped, each space a hyphen, a
# second heading of the same words given -1). A passage moved from one page
# to another is then reachable by the link where it stood.
#   perl .ci/links.pl FILE.md ...
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));
use File::Basename qw(dirname);

# A path relative to the project's root for `target`, written in the page
# `page` relative to that page's folder: "docs/../README.md" is "README.md".
sub from_root {
    my ($target, $page) = @_;
    my @parts;
    for my $part (split m{/}, dirname($page) . "/$target") {
        if ($part eq '..') { pop @parts }
        elsif ($part ne '.' && $part ne '') { push @parts, $part }
    }
    return join '/', @parts;
}

my %anchors;    # page => { anchor => 1 }
sub anchors_of {
    my ($page) = @_;
    return $anchors{$page} if $anchors{$page};
    my (%seen, %names);
    open my $in, '<', $page or return $anchors{$page} = {};
    my $fenced = 0;
    while (<$in>) {
        $fenced = !$fenced if /^```/;
        next if $fenced || !/^#{1,6}\s+(.*?)\s*$/;
        (my $slug = lc $1) =~ s/[^\w\- ]//g;
        $slug =~ tr/ /-/;
        my $n = $seen{$slug}++;
        $names{$n ? "$slug-$n" : $slug} = 1;
    }
    return $anchors{$page} = \%names;
}

my $status = 0;
for my $page (@ARGV) {
    open my $in, '<', $page or die "cannot read $page: $!\n";
    my $fenced = 0;
    while (my $line = <$in>) {
        $fenced = !$fenced if $line =~ /^```/;
        next if $fenced;
        (my $text = $line) =~ s/`[^`]*`//g;
        while ($text =~ /\]\(([^)\s]+)\)/g) {
            my $target = $1;
            next if $target =~ m{^[a-z]+:}i;    # a web address or mailto:
            my ($file, $part) = $target =~ /^([^#]*)(?:#(.*))?$/;
            my $path = $file eq '' ? $page : from_root($file, $page);
            $path =~ s{/$}{};
            if (!-e $path) {
                print "$page:$.: links to $target, but there is no $path\n";
                $status = 1;
            } elsif (defined $part && -f $path && !anchors_of($path)->{$part}) {
                print "$page:$.: links to $target, but $path has no heading whose anchor is #$part\n";
                $status = 1;
            }
        }
    }
    close $in;
}
exit $status;
