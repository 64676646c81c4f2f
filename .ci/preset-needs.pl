#!/usr/bin/perl
# What a preset of CMakePresets.json needs from the machine, read from the
# preset itself (its configure preset, with all it inherits) and from its
# toolchain file, so that no list of presets is kept by hand:
#
#   perl .ci/preset-needs.pl PRESET
#
# prints one word a line, each a word of .ci/lib.sh's requirement:
#   tests              every preset builds the tests (developer mode)
#   tool:COMMAND       a command that it runs: the C++ compiler, clang-tidy
#                      and cppcheck when the build runs them, the emulator
#                      that its toolchain runs the tests under
#   file:PATH          a file that it reads (GoogleTest's sources)
#   libcxx             LLVM's libc++ (-stdlib=libc++)
#   emulator           its tests run under an emulator (Wine or qemu-user)
use strict;
use warnings;
use JSON::PP;

my $name = shift // die "usage: perl .ci/preset-needs.pl PRESET\n";
open my $in, '<', 'CMakePresets.json' or die "cannot read CMakePresets.json: $!\n";
my $presets = decode_json(do { local $/; <$in> });
my %configure = map { $_->{name} => $_ } @{ $presets->{configurePresets} // [] };
die "CMakePresets.json has no configure preset $name\n" unless $configure{$name};

# A field of a preset, its own or the first that it inherits (in the order
# of its inherits list, as CMake takes them).
sub field {
    my ($preset, $path) = @_;
    my $value = $preset;
    for my $key (@$path) { $value = ref $value eq 'HASH' ? $value->{$key} : undef }
    return ref $value eq 'HASH' ? $value->{value} : $value if defined $value;
    my $inherits = $preset->{inherits} // [];
    for my $parent (ref $inherits ? @$inherits : ($inherits)) {
        my $found = field($configure{$parent} // next, $path);
        return $found if defined $found;
    }
    return undef;
}
my $preset = $configure{$name};
my $cache = sub { field($preset, ['cacheVariables', $_[0]]) };

# The variables that a toolchain file sets, with those of the files it
# includes, ${...} expanded.
my %set;
sub read_toolchain {
    my ($file) = @_;
    open my $tc, '<', $file or die "cannot read $file: $!\n";
    (my $dir = $file) =~ s{/[^/]*$}{};
    while (my $line = <$tc>) {
        next if $line =~ /^\s*#/;
        $line =~ s/\$\{CMAKE_CURRENT_LIST_DIR\}/$dir/g;
        $line =~ s/\$\{(\w+)\}/$set{$1} \/\/ ''/ge;
        if ($line =~ /^\s*set\((\w+)\s+("?)([^")\s]+)\2/) { $set{$1} //= $3 }
        if ($line =~ /^\s*find_program\((\w+)\s+NAMES\s+(\S+)/) { $set{$1} //= $2 }
        if ($line =~ /^\s*include\("?([^")]+)"?\)/) { read_toolchain($1) }
    }
}
# A toolchain file of the machine's own (vcpkg's, from $env{VCPKG_ROOT}) is
# not the project's to read: what it needs is said where it is used.
my $toolchain = field($preset, ['toolchainFile']);
if (defined $toolchain && $toolchain !~ /\$env\{/) {
    $toolchain =~ s/\$\{sourceDir\}\///;
    read_toolchain($toolchain);
}

my @needs = ('tests');
push @needs, 'tool:' . ($cache->('CMAKE_CXX_COMPILER') // $set{CMAKE_CXX_COMPILER} // $ENV{CXX} // 'c++');
push @needs, 'tool:clang-tidy' if $cache->('CMAKE_CXX_CLANG_TIDY');
push @needs, 'tool:cppcheck' if $cache->('CMAKE_CXX_CPPCHECK');
push @needs, 'libcxx' if ($cache->('CMAKE_CXX_FLAGS') // '') =~ /-stdlib=libc\+\+/;
push @needs, "file:$_/CMakeLists.txt" for grep {defined} $cache->('RESUME_CLONE_GTEST_SOURCES');
# The emulators: the programs that the toolchain finds to run the tests.
for my $emulator (map { $set{$_} } grep { /^RESUME_CLONE_(WINE|QEMU)$/ } sort keys %set) {
    push @needs, "tool:$emulator", 'emulator';
}
print "$_\n" for @needs;
