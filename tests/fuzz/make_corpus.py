#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus.

Seeds are the program files and standard inputs of the end-to-end cases, the examples, and
programs of the differential test's generator. Options of a case that the pipeline target
can choose become its "%@" first line (letters as in pipeline_fuzzer.cpp), which the reader
sees as a comment.

    tests/fuzz/make_corpus.py [--generated 40]
"""
import argparse
import hashlib
import pathlib
import random
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
FUZZ = ROOT / "tests" / "fuzz"
CORPUS = FUZZ / "corpus"
MAX_BYTES = 4096
NON_PROGRAM_ENDINGS = (".hyp", ".obs", ".plan", ".sql", ".typ")


def option_letters():
    """The option of each letter of the pipeline target's first line."""
    table = (FUZZ / "pipeline_fuzzer.cpp").read_text()
    return {option: letter for letter, option in re.findall(r"\{'(.)', \"([^\"]+)\"\}", table)}


def letter(arg, letters):
    """The letter of arg, or of the option with arg's prefix up to "=" (-N=5 as -N=20)."""
    if arg in letters:
        return letters[arg]
    prefix = arg.split("=", 1)[0] + "="
    return next((l for option, l in letters.items() if "=" in arg and option.startswith(prefix)), "")


def header(args, letters):
    chosen = "".join(letter(a, letters) for a in args)
    return "%@" + chosen + "\n" if chosen else ""


def case_programs(path, letters):
    """(name, text) of every program a case of path reads."""
    name, args, section, sections = None, [], None, []
    for line in path.read_text().splitlines(keepends=True):
        if line.startswith("=== "):
            name, args, section = line[4:].strip(), [], None
        elif name is None:
            continue
        elif line.startswith("args:"):
            args = line[5:].split()
        elif line.startswith("--- "):
            words = line[4:].split()
            section = None
            if words[0] == "file" and not words[1].endswith(NON_PROGRAM_ENDINGS):
                section = [name + "-" + words[1].rsplit(".", 1)[0], args, ""]
            elif words[0] == "stdin" and "--" in args:
                section = [name + "-stdin", args, ""]
            if section:
                sections.append(section)
        elif section:
            section[2] += line
    for title, args, text in sections:
        yield "%s-%s" % (path.stem, title), header(args, letters) + text


def generated_programs(count):
    sys.path.insert(0, str(ROOT / "tests" / "diff"))
    import difftest

    for i in range(count):
        rng = random.Random(7919 * i + 1)
        fragments = rng.sample(difftest.FRAGMENTS, rng.randint(1, len(difftest.FRAGMENTS)))
        prog = difftest.Generator(rng, fragments).program()
        mode = {"brave": "%@b\n", "cautious": "%@c\n"}.get(prog.mode, "")
        yield "generated-%d" % i, mode + prog.kesp()


def file_name(title):
    return re.sub(r"[^A-Za-z0-9_-]+", "_", title)[:72] + ".lp"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--generated", type=int, default=40)
    opts = ap.parse_args()
    letters = option_letters()
    seeds = []
    for case in sorted((ROOT / "tests" / "e2e" / "cases").glob("*.case")):
        seeds += case_programs(case, letters)
    seeds += [("example-" + p.stem, p.read_text()) for p in sorted((ROOT / "examples").glob("*.lp"))]
    seeds += generated_programs(opts.generated)
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.glob("*.lp"):
        old.unlink()
    seen = set()
    for title, text in seeds:
        digest = hashlib.sha1(text.encode()).digest()
        if not text.strip() or len(text.encode()) > MAX_BYTES or digest in seen:
            continue
        seen.add(digest)
        (CORPUS / file_name(title)).write_text(text)
    print("%d seeds in %s" % (len(seen), CORPUS.relative_to(ROOT)))


if __name__ == "__main__":
    main()
