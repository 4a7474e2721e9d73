#!/usr/bin/env python3
"""Lists every .cpp file in the work tree that no target compiles.

Source lists are explicit, so a file that nobody added to one is silently never built. Usage:
    tools/unlisted_sources.py BUILD_DIR
where BUILD_DIR was configured with the benchmarks on (its compile_commands.json then holds every
target but the fuzz targets, which need clang; those are matched by name in fuzz/CMakeLists.txt).
Exits 1 when a file is missing from every list.
"""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else root / "build").resolve()
compiled = {pathlib.Path(entry["file"]).resolve()
            for entry in json.loads((build / "compile_commands.json").read_text())}
fuzz_list = (root / "fuzz" / "CMakeLists.txt").read_text()
tracked = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "*.cpp"],
                         cwd=root, check=True, capture_output=True, text=True).stdout.split()
missing = []
for name in tracked:
    path = (root / name).resolve()
    if path in compiled:
        continue
    if name.startswith("fuzz/") and re.search(rf"\b{re.escape(path.stem)}\b", fuzz_list):
        continue
    missing.append(name)
for name in missing:
    print(f"not in any source list: {name}")
sys.exit(1 if missing else 0)
