#!/usr/bin/env python3
"""Runs two builds of rectool over the same folder of recordings and compares every output.

    tools/same_outputs.py OLD_RECTOOL NEW_RECTOOL RUN_DIR [--shorter-reals]

RUN_DIR holds Recorder/ (make one with make_samples). Each build writes export (table and CSV),
dataset (per sample, on a grid, long, JSON, around events), `report --out`, `list --details`,
and a figure (SVG and PNG) and a report page of every recording, into folders of its own; the
two trees must be byte for byte the same. A PNG whose bytes differ passes when its pixels are
the same (ImageMagick's `compare`), since its compression level is not part of the picture.

With --shorter-reals, a CSV or JSON field that differs passes when both read back to the same
single or double and the new one is no longer: what a change to the shortest conversion of
singles may do, and nothing else.

Exit 0 when the outputs agree; otherwise each difference is listed and the exit code is 1.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile


def recordings(run_dir):
    names = sorted(n for n in os.listdir(os.path.join(run_dir, "Recorder"))
                   if n.upper().startswith("R") and n.upper().endswith(".DAT"))
    return [os.path.splitext(n)[0] for n in names]


def commands(run_dir):
    """(output name, arguments) of every run; an output name ending in / is a folder."""
    runs = [
        ("export-table/", ["export", "--out", "{out}"]),
        ("export-csv/", ["export", "--format", "csv", "--out", "{out}"]),
        ("list.csv", ["list", "--details", "--format", "csv", "-o", "{out}"]),
        ("dataset.csv", ["dataset", "-o", "{out}"]),
        ("dataset-grid.csv", ["dataset", "--interval", "10", "-o", "{out}"]),
        ("dataset-long.csv", ["dataset", "--interval", "30", "--long", "-o", "{out}"]),
        ("dataset.json", ["dataset", "--interval", "60", "--format", "json", "-o", "{out}"]),
        ("dataset-around.csv",
         ["dataset", "--around", "intubat", "--before", "120", "--after", "300", "-o", "{out}"]),
        ("dataset-window.csv", ["dataset", "--from", "300", "--to", "900", "-o", "{out}"]),
        ("report/", ["report", "--out", "{out}"]),
    ]
    for rec in recordings(run_dir):
        runs.append((rec + ".svg", ["figure", rec, "--events", "-o", "{out}"]))
        runs.append((rec + ".png", ["figure", rec, "--events", "-o", "{out}"]))
        runs.append((rec + ".html", ["report", rec, "-o", "{out}"]))
    return runs


def run_all(rectool, run_dir, into):
    codes = {}
    for name, args in commands(run_dir):
        out = os.path.join(into, name.rstrip("/"))
        argv = [rectool, "--dir", run_dir] + [a.replace("{out}", out) for a in args]
        done = subprocess.run(argv, capture_output=True)
        # The output's own path differs between the two runs; nothing else may.
        strip = lambda text: text.replace(into.encode(), b"OUT")  # noqa: E731
        codes[name] = (done.returncode, strip(done.stdout), strip(done.stderr))
    return codes


def same_pixels(a, b):
    done = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True)
    return done.returncode == 0


NUMBER = re.compile(rb"-?(?:\d+\.?\d*(?:[eE][-+]?\d+)?|inf|nan)")


def same_real(old, new):
    if not (NUMBER.fullmatch(old) and NUMBER.fullmatch(new)) or len(new) > len(old):
        return False
    try:
        a, b = float(old), float(new)
    except ValueError:
        return False
    if a == b:
        return True
    pack = lambda v: struct.pack("<f", v)  # noqa: E731
    try:
        return pack(a) == pack(b)
    except OverflowError:
        return False


def same_fields(old, new):
    split = re.compile(rb"([,\[\]{}:\s]+)")
    a, b = split.split(old), split.split(new)
    return len(a) == len(b) and all(x == y or same_real(x, y) for x, y in zip(a, b))


def compare_trees(old, new, shorter_reals):
    differences = []
    files = set()
    for root in (old, new):
        for folder, _, names in os.walk(root):
            for n in names:
                files.add(os.path.relpath(os.path.join(folder, n), root))
    for rel in sorted(files):
        a, b = os.path.join(old, rel), os.path.join(new, rel)
        if not os.path.exists(a) or not os.path.exists(b):
            differences.append(rel + ": only in " + ("new" if os.path.exists(b) else "old"))
            continue
        with open(a, "rb") as fa, open(b, "rb") as fb:
            x, y = fa.read(), fb.read()
        if x == y:
            continue
        if rel.endswith(".png") and same_pixels(a, b):
            continue
        if shorter_reals and rel.endswith((".csv", ".json")) and same_fields(x, y):
            continue
        differences.append(rel + ": differs")
    return differences, len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("run_dir")
    parser.add_argument("--shorter-reals", action="store_true")
    args = parser.parse_args()
    if shutil.which("compare") is None:
        sys.exit("same_outputs: ImageMagick's compare is needed for the PNGs")
    work = tempfile.mkdtemp()
    try:
        old, new = os.path.join(work, "old"), os.path.join(work, "new")
        os.makedirs(old)
        os.makedirs(new)
        run_dir = os.path.abspath(args.run_dir)
        old_codes = run_all(os.path.abspath(args.old), run_dir, old)
        new_codes = run_all(os.path.abspath(args.new), run_dir, new)
        differences, count = compare_trees(old, new, args.shorter_reals)
        for name in old_codes:
            if old_codes[name] != new_codes[name]:
                o, n = old_codes[name], new_codes[name]
                what = "exit code" if o[0] != n[0] else "standard output" if o[1] != n[1] else \
                    "standard error"
                differences.append(name + ": " + what + " differs")
        for d in differences:
            print(d)
        print(f"{len(old_codes)} runs, {count} files: {len(differences)} differences")
        return 1 if differences else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
