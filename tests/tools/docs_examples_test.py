#!/usr/bin/env python3
"""Every example of the README and of rectool's manual page runs as written.

    docs_examples_test.py MAKE_SAMPLES RECTOOL SOURCE_DIR

The examples are taken from the files themselves: the `rectool` lines of the README's sh blocks
(run in a folder that holds the sample recordings as `run/`, as the README's set-up makes it)
and of the manual page's EXAMPLES (run in the folder of sample recordings itself; `~/sim` there
stands for it). Each must end with exit code 0. The README's Python blocks that read what the
commands wrote are run too where pandas is there, and its R blocks where Rscript is.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def readme_blocks(text, language):
    return re.findall(r"^```" + language + r"\n(.*?)^```", text, re.S | re.M)


def command_lines(block):
    """The block's lines, a backslash continuation joined, a trailing comment cut."""
    lines, current = [], ""
    for line in block.splitlines():
        current += line.rstrip()
        if current.endswith("\\"):
            current = current[:-1] + " "
            continue
        lines.append(current)
        current = ""
    out = []
    for line in lines:
        line = re.sub(r"\s+#.*$", "", line).strip()
        if line.startswith("rectool "):
            out.append(line)
    return out


def man_examples(text):
    section = text.split(".SH EXAMPLES", 1)[1].split(".SH ", 1)[0]
    blocks = re.findall(r"^\.nf\n(.*?)^\.fi", section, re.S | re.M)
    unescape = lambda s: s.replace("\\-", "-").replace("\\(aq", "'").replace("\\\\", "\\")  # noqa
    commands, python = [], []
    for block in blocks:
        plain = unescape(block)
        found = command_lines(plain)
        if found:
            commands += found
        elif "import pandas" in plain:
            python.append(plain)
    return commands, python


def run(command, cwd, rectool, failures):
    shown = command
    argv = ["bash", "-c", command.replace("rectool ", '"$RECTOOL" ', 1)]
    done = subprocess.run(argv, cwd=cwd, capture_output=True, text=True,
                          env=dict(os.environ, RECTOOL=rectool))
    if done.returncode != 0:
        failures.append(f"{shown}\n  exit {done.returncode}: {done.stderr.strip()}")


def run_script(interpreter, script, cwd, failures):
    done = subprocess.run(interpreter + [script], cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        failures.append(f"{interpreter[0]} block:\n{script}\n  {done.stderr.strip()}")


def python_with_pandas():
    """The first Python on PATH, or the system's, that has pandas; nothing when none has."""
    for python in (shutil.which("python3"), "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", "import pandas"], capture_output=True).returncode == 0:
            return python
    return None


def main():
    make_samples, rectool, source = sys.argv[1:4]
    rectool = os.path.abspath(rectool)
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    man = open(os.path.join(source, "docs", "rectool.1"), encoding="utf-8").read()
    failures, ran = [], 0
    work = tempfile.mkdtemp()
    try:
        # The README's folder: the samples as run/, a docs/ folder for the figure it makes.
        subprocess.run([make_samples, os.path.join(work, "run")], check=True,
                       capture_output=True)
        os.makedirs(os.path.join(work, "docs"))
        for block in readme_blocks(readme, "sh"):
            for command in command_lines(block):
                run(command, work, rectool, failures)
                ran += 1
        python = python_with_pandas()
        for script in readme_blocks(readme, "python") if python else []:
            if "import recording_review" in script:
                continue  # the module's own tests run these, with the Python it is built for
            run_script([python, "-c"], script, work, failures)
            ran += 1
        for script in readme_blocks(readme, "r") if shutil.which("Rscript") else []:
            run_script(["Rscript", "-e"], "pdf(NULL)\n" + script, work, failures)
            ran += 1
        # The manual page's examples, in a folder of samples of their own.
        samples = os.path.join(work, "sim")
        subprocess.run([make_samples, samples], check=True, capture_output=True)
        commands, scripts = man_examples(man)
        for command in commands:
            run(command.replace("~/sim", samples), samples, rectool, failures)
            ran += 1
        for script in scripts if python else []:
            run_script([python, "-c"], script, samples, failures)
            ran += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    print(f"{ran} examples, {len(failures)} failed")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
