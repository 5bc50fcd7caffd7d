#!/usr/bin/env python3
"""Links a MinGW program with LLD in place of GNU ld.

GNU ld (and GNU ar) for Windows take minutes over the tens of thousands of sections in our
objects; LLD links the same program in about a second. Debian's MinGW GCC always runs its
own configured ld, so this launcher asks the GCC driver for its linker line (-###) and runs
ld.lld with it: LLD reads GNU ld's MinGW arguments (it tells them by -m i386pep).

    mingw-lld-link.py LD_LLD COMPILER ARGS...
"""
import shlex
import subprocess
import sys


def linker_arguments(driver_line):
    args = shlex.split(driver_line)[1:]  # without collect2 itself
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-plugin":  # GCC's LTO plugin, which LLD cannot load
            skip = True
        elif not arg.startswith("-plugin-opt"):
            kept.append(arg)
    return kept


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: mingw-lld-link.py LD_LLD COMPILER ARGS...")
    lld, command = sys.argv[1], sys.argv[2:]
    probe = subprocess.run(command + ["-###"], capture_output=True, text=True)
    if probe.returncode != 0:
        sys.stderr.write(probe.stderr)
        sys.exit(probe.returncode)
    lines = [line for line in probe.stderr.splitlines() if line.split() and line.split()[0].endswith("collect2")]
    if len(lines) != 1:
        sys.stderr.write(probe.stderr)
        sys.exit("mingw-lld-link.py: the compiler named no single linker line")
    sys.exit(subprocess.run([lld] + linker_arguments(lines[0])).returncode)


if __name__ == "__main__":
    main()
