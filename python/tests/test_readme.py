"""The README's examples of the module run as written, in a folder that holds the samples as
run/, with the Python the module is built for."""
import pathlib
import re
import shutil
import subprocess
import sys

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_the_readmes_examples_run(samples, tmp_path):
    text = README.read_text(encoding="utf-8")
    blocks = [b for b in re.findall(r"^```python\n(.*?)^```", text, re.S | re.M)
              if "import recording_review" in b]
    assert blocks
    shutil.copytree(samples, tmp_path / "run")
    for block in blocks:
        done = subprocess.run([sys.executable, "-W", "error", "-c", block], cwd=tmp_path,
                              capture_output=True, text=True)
        assert done.returncode == 0, f"{block}\n{done.stderr}"
