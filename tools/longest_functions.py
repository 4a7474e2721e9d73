#!/usr/bin/env python3
"""The longest functions of the product's code, by lines from signature to closing brace.

    tools/longest_functions.py [N] [ROOT]

Lists the N longest (10 by default) of the project at ROOT (the current folder by default),
from Universal Ctags' function tags; tests, benchmarks and fuzz targets are not product code.
"""
import os
import subprocess
import sys

PRODUCT = ["apps", "catalogue", "charts", "drugview", "platform", "recording", "rectool",
           "shell", "tools", "values", "vsexport"]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    root = sys.argv[2] if len(sys.argv) > 2 else "."
    folders = [f for f in PRODUCT if os.path.isdir(os.path.join(root, f))]
    tags = subprocess.run(["ctags", "-R", "--languages=C++", "--c++-kinds=f", "--fields=+ne",
                           "-o", "-"] + folders, cwd=root, capture_output=True, text=True,
                          check=True).stdout
    found = []
    for line in tags.splitlines():
        parts = line.split("\t")
        fields = dict(p.split(":", 1) for p in parts[3:] if ":" in p)
        if "line" in fields and "end" in fields:
            length = int(fields["end"]) - int(fields["line"]) + 1
            found.append((length, parts[1], int(fields["line"]), parts[0]))
    for length, path, line, name in sorted(found, reverse=True)[:count]:
        print(f"{length:5}  {name}  {path}:{line}")


if __name__ == "__main__":
    main()
