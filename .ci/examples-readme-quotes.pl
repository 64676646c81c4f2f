#!/usr/bin/perl
# What a README of examples/ quotes of the examples, held against them:
#
#   perl .ci/examples-readme-quotes.pl rewrite README FOLDER
#       writes the text block after each command that runs an example
#       (build/dev/examples/NAME, alone in its block, maybe piped through
#       iconv -f GBK -t UTF-8) from FOLDER/NAME.out, what the example prints
#       (.ci/rewrite-readme-quotes runs it with tests/fixtures/)
#   perl .ci/examples-readme-quotes.pl check README FOLDER
#       says where such a text block differs from FOLDER/NAME.out, the
#       quoted line and the printed one side by side
#   perl .ci/examples-readme-quotes.pl code README
#       says where a ```cpp block is not lines of an examples/*.cpp file as
#       they stand there (their indentation aside)
#
# The status is 1 when something differs.
use strict;
use warnings;
use Encode qw(decode encode_utf8);

my ($what, $readme, $folder) = @ARGV;
die "usage: $0 rewrite|check README FOLDER, or $0 code README\n"
    unless $what && $readme && ($what eq 'code' || $folder);
open my $md, '<:encoding(UTF-8)', $readme or die "cannot read $readme: $!\n";
chomp(my @md = <$md>);
close $md;
my $bad = 0;

sub differs {
    my ($number, $message) = @_;
    print encode_utf8("$readme:$number: $message\n");
    $bad = 1;
}

# The code blocks: [language, index of the opening fence, index of the closing one].
sub blocks {
    my (@found, $open);
    for my $i (0 .. $#md) {
        next unless $md[$i] =~ /^```(\S*)/;
        if (defined $open) { push @found, [ $open->[0], $open->[1], $i ]; undef $open }
        else { $open = [ $1, $i ] }
    }
    return @found;
}

# What the example prints, as the command shows it: GBK decoded where the
# command pipes it through iconv, and UTF-8 (which ASCII is) otherwise.
sub printed {
    my ($name, $gbk) = @_;
    my $file = "$folder/$name.out";
    open my $in, '<:raw', $file or return undef;
    local $/;
    my $bytes = <$in>;
    my $text = decode($gbk ? 'GBK' : 'UTF-8', $bytes);
    $text =~ s/\n\z//;
    return [ split /\n/, $text, -1 ];
}

# Each command that runs an example, and the text block right after it.
sub quotes {
    my @blocks = blocks();
    my @found;
    for my $k (0 .. $#blocks - 1) {
        my ($language, $open, $close) = @{ $blocks[$k] };
        next unless $language eq 'sh' && $close == $open + 2;
        next unless $md[ $open + 1 ] =~ m{^build/dev/examples/([\w-]+)( \| iconv -f GBK -t UTF-8)?$};
        my ($name, $gbk) = ($1, defined $2);
        my $next = $blocks[ $k + 1 ];
        next unless $next->[0] eq 'text';
        push @found, { name => $name, gbk => $gbk, command => $open + 1, open => $next->[1], close => $next->[2] };
    }
    return @found;
}

if ($what eq 'rewrite') {
    for my $quote (reverse quotes()) {
        my $lines = printed($quote->{name}, $quote->{gbk})
            // die "$0: $folder/$quote->{name}.out, which $readme quotes, cannot be read\n";
        splice @md, $quote->{open} + 1, $quote->{close} - $quote->{open} - 1, @$lines;
    }
    open my $out, '>:encoding(UTF-8)', $readme or die "cannot write $readme: $!\n";
    print $out "$_\n" for @md;
} elsif ($what eq 'check') {
    for my $quote (quotes()) {
        my $lines = printed($quote->{name}, $quote->{gbk});
        if (!defined $lines) {
            differs($quote->{command} + 1, "quotes $quote->{name}, but nothing it printed is in $folder/$quote->{name}.out");
            next;
        }
        my @quoted = @md[ $quote->{open} + 1 .. $quote->{close} - 1 ];
        my $count = @quoted > @$lines ? @quoted : @$lines;
        for my $n (0 .. $count - 1) {
            my ($said, $seen) = ($quoted[$n], $lines->[$n]);
            next if defined $said && defined $seen && $said eq $seen;
            differs($quote->{open} + 2 + $n, "line " . ($n + 1) . " of what $quote->{name} prints:\n"
                    . "    quoted:  " . ($said // '(no such line)') . "\n"
                    . "    printed: " . ($seen // '(no such line)'));
        }
    }
} elsif ($what eq 'code') {
    my %lines_of;
    for my $file (glob 'examples/*.cpp') {
        open my $in, '<:encoding(UTF-8)', $file or die "cannot read $file: $!\n";
        chomp(my @lines = <$in>);
        $lines_of{$file} = [ map { s/^\s+//r } @lines ];
    }
    for my $block (grep { $_->[0] eq 'cpp' } blocks()) {
        my @code = map { s/^\s+//r } @md[ $block->[1] + 1 .. $block->[2] - 1 ];
        my $found = 0;
        FILE: for my $file (sort keys %lines_of) {
            my $lines = $lines_of{$file};
            for my $start (0 .. @$lines - @code) {
                my $k = 0;
                $k++ while $k < @code && $lines->[ $start + $k ] eq $code[$k];
                if ($k == @code) { $found = 1; last FILE }
            }
        }
        differs($block->[1] + 1, "this cpp block is not lines of any examples/*.cpp as they stand: quote the file")
            unless $found;
    }
} else {
    die "usage: $0 rewrite|check README FOLDER, or $0 code README\n";
}
exit $bad;
