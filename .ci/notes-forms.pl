#!/usr/bin/perl
# The other forms of Clone that NOTES.md shows as code, each a change of the
# model that the whole suite must still pass: the code of such a form is
# read from the notes themselves, so that the form a learner reads is the
# form the tests ran.
#
#   perl .ci/notes-forms.pl list        each form: NAME, NOTES.md's line, whether
#                                       the suite passes or fails on it
#   perl .ci/notes-forms.pl check       each form's changes find their place in
#                                       the tree, and NOTES.zh-CN.md shows the
#                                       same code
#   perl .ci/notes-forms.pl apply NAME  makes the form's changes in the tree in
#                                       the current folder
#
# A form is a `### ` heading of NOTES.md's "## Two choices of Clone" and the
# C++ block under it (NAME is the heading's anchor). A heading that ends in
# "the tests fail" is a form the suite must fail on, to show why the form
# before it is written as it is; a block whose first line is
# "// On top of the form above:" is made after that form's. The rest of the
# block is a list of changes, each a comment line and the new lines after it:
#   // FILE: in place of `OLD`   each line that begins with OLD (its
#                                indentation aside) made the new lines
#   // FILE: in place of NAME    the definition of the function NAME, from
#                                its first line to its closing brace
#   // FILE: leave out `OLD`     the line that begins with OLD removed
# Each OLD must name exactly one place.
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

my $notes = 'NOTES.md';
my $translation = 'NOTES.zh-CN.md';
my $section = qr/^## Two choices of Clone/;
my $change = qr{^// (\S+): (?:in place of (?:`([^`]+)`|([\w:]+))|leave out `([^`]+)`)\s*$};

sub read_lines {
    my ($file) = @_;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    chomp(my @lines = <$in>);
    return @lines;
}

# The C++ blocks of a page, in order: [line, lines].
sub blocks_of {
    my @lines = @_;
    my (@blocks, $open);
    for my $i (0 .. $#lines) {
        if (!$open && $lines[$i] eq '```cpp') { $open = [$i + 2, []] }
        elsif ($open && $lines[$i] eq '```') { push @blocks, $open; undef $open }
        elsif ($open) { push @{ $open->[1] }, $lines[$i] }
    }
    return @blocks;
}

# The forms: name, line, block.
sub forms {
    my @lines = read_lines($notes);
    my ($in_section, $name, $line, $fails, @forms) = (0);
    for my $i (0 .. $#lines) {
        if ($lines[$i] =~ /^## /) { $in_section = $lines[$i] =~ $section; next }
        next unless $in_section;
        if ($lines[$i] =~ /^### (.*)/) {
            my $heading = $1;
            $fails = $heading =~ /the tests fail$/;
            ($name = lc $heading) =~ s/[^\w\- ]//g;
            $name =~ tr/ /-/;
            $line = $i + 1;
        } elsif ($lines[$i] eq '```cpp' && defined $name) {
            my @code;
            for (my $j = $i + 1; $j <= $#lines && $lines[$j] ne '```'; $j++) { push @code, $lines[$j] }
            my ($after, @raw) = (undef, @code);
            if (@code && $code[0] eq '// On top of the form above:') {
                shift @code;
                die "$notes:$line: $name is made on top of the form above, but there is none\n" unless @forms;
                $after = $forms[-1];
            }
            push @forms, { name => $name, line => $line, code => \@code, raw => \@raw, fails => $fails, after => $after };
            undef $name;
        }
    }
    die "$notes has no form of Clone under \"## Two choices of Clone\"\n" unless @forms;
    return @forms;
}

# A form's changes: [file, kind, old, new lines].
sub changes_of {
    my ($form) = @_;
    my @changes;
    for my $line (@{ $form->{code} }) {
        if ($line =~ $change) {
            push @changes, [$1, defined $4 ? 'leave' : defined $2 ? 'line' : 'function', $2 // $3 // $4, []];
        } elsif (@changes) {
            push @{ $changes[-1][3] }, $line;
        } else {
            die "$notes:$form->{line}: the block of $form->{name} must start with a line \"// FILE: in place of ...\"\n";
        }
    }
    return @changes;
}

# Makes one change in the lines of its file; says what went wrong, if anything.
sub make_change {
    my ($lines, $kind, $old, $new) = @_;
    my @at;
    if ($kind eq 'function') {
        (my $called = $old) =~ s/.*:://;
        @at = grep { $lines->[$_] =~ /^\S.*\b\Q$old\E\(/ } 0 .. $#$lines;
        return "no definition of $old" unless @at;
        return scalar(@at) . " definitions of $old" if @at > 1;
        my $end = $at[0];
        $end++ while $end <= $#$lines && $lines->[$end] ne '}';
        return "no closing brace of $old" if $end > $#$lines;
        splice @$lines, $at[0], $end - $at[0] + 1, @$new;
        return undef;
    }
    @at = grep { $lines->[$_] =~ /^\s*\Q$old\E/ } 0 .. $#$lines;
    return "no line that begins with `$old`" unless @at;
    return scalar(@at) . " lines that begin with `$old`" if @at > 1;
    splice @$lines, $at[0], 1, $kind eq 'leave' ? () : @$new;
    return undef;
}

# Makes a form's changes in the tree in the current folder (when $write),
# or only tries them; returns the problems.
sub make_form {
    my ($form, $write) = @_;
    my (%files, @problems);
    my @changes = changes_of($form);
    for (my $before = $form->{after}; $before; $before = $before->{after}) { unshift @changes, changes_of($before) }
    for my $c (@changes) {
        my ($file, $kind, $old, $new) = @$c;
        $files{$file} //= -e $file ? [read_lines($file)] : undef;
        if (!$files{$file}) { push @problems, "$notes:$form->{line}: $form->{name} changes $file, which is not there"; next }
        my $problem = make_change($files{$file}, $kind, $old, $new);
        push @problems, "$notes:$form->{line}: $form->{name}: in $file, $problem" if $problem;
    }
    if ($write && !@problems) {
        for my $file (sort keys %files) {
            open my $out, '>', $file or die "cannot write $file: $!\n";
            print $out map { "$_\n" } @{ $files{$file} };
        }
    }
    return @problems;
}

my ($command, $name) = @ARGV;
$command //= '';
if ($command eq 'list') {
    print "$_->{name}\t$_->{line}\t", ($_->{fails} ? 'fails' : 'passes'), "\n" for forms();
} elsif ($command eq 'apply' && defined $name) {
    my ($form) = grep { $_->{name} eq $name } forms();
    die "no form $name; perl .ci/notes-forms.pl list names them\n" unless $form;
    my @problems = make_form($form, 1);
    die map { "$_\n" } @problems if @problems;
} elsif ($command eq 'check') {
    my @problems = map { make_form($_, 0) } forms();
    # The translation shows the same forms: its C++ blocks are the notes'.
    my @chinese = blocks_of(read_lines($translation));
    my %shown = map { $_ => 1 } map { join "\n", @{ $_->[1] } } @chinese;
    for my $form (forms()) {
        my $code = join "\n", @{ $form->{raw} };
        push @problems, "$translation does not show the code of $notes:$form->{line} ($form->{name}) as it stands"
            unless $shown{$code};
    }
    print map { "$_\n" } @problems;
    exit(@problems ? 1 : 0);
} else {
    print STDERR "usage: perl .ci/notes-forms.pl list | check | apply NAME\n";
    exit 2;
}
