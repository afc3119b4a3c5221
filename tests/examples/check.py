#!/usr/bin/env python3
"""Every example program runs as its first line says and prints exactly its recorded output,
and every guide that quotes an example quotes it as it is.

    check.py KESP EXAMPLES_DIR [GUIDE.md ...]

An example NAME.lp starts with "% args: ..." (the options it runs with) and has its expected
standard output in NAME.out, where a banner's build line reads "% Kesp [build ...]"; standard
error must stay empty and the status 0. In a guide, a fenced block whose opening line names a file ("```lp examples/NAME.lp") must equal that file.
"""
import pathlib
import re
import shlex
import subprocess
import sys


QUOTE = re.compile(r"^```\w* (examples/\S+)\n(.*?)^```$", re.M | re.S)
# The banner of -instantiate names the build and its date; recorded outputs write "...".
BUILD_LINE = re.compile(r"^% Kesp \[build .*\]$", re.M)


def check_quotes(guide, root):
    """The number of quoted blocks of guide that differ from the files they name."""
    failures = 0
    for name, text in QUOTE.findall(guide.read_text()):
        if (root / name).read_text() != text:
            print("%s: the block quoting %s differs from the file" % (guide, name))
            failures += 1
    return failures


def main():
    kesp, folder = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2])
    failures = sum(check_quotes(pathlib.Path(g), folder.parent) for g in sys.argv[3:])
    examples = sorted(folder.glob("*.lp"))
    for program in examples:
        first = program.read_text().splitlines()[0]
        if not first.startswith("% args:"):
            print("%s: the first line must be '%% args: ...'" % program.name)
            failures += 1
            continue
        args = shlex.split(first[len("% args:"):])
        run = subprocess.run([kesp] + args + [program.name], cwd=folder, capture_output=True, text=True,
                             timeout=60)
        expected = program.with_suffix(".out").read_text()
        got = BUILD_LINE.sub("% Kesp [build ...]", run.stdout)
        if got != expected or run.stderr or run.returncode != 0:
            failures += 1
            print("%s: status %d\n--- expected\n%s--- got\n%s--- stderr\n%s"
                  % (program.name, run.returncode, expected, got, run.stderr))
    print("%d passed, %d failed" % (len(examples) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
