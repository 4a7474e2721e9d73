"""The sample folder, a damaged copy of it, and rectool's CSV read back as pandas reads it."""
import io
import os
import shutil
import subprocess

import numpy as np
import pandas as pd
import pytest

RECTOOL = os.environ["RECTOOL"]
MAKE_SAMPLES = os.environ["MAKE_SAMPLES"]


def rectool(folder, *args, code=0):
    """rectool's standard output and messages on `folder`, named as the module is given it; its
    exit code must be `code`."""
    done = subprocess.run([RECTOOL, "--dir", str(folder), *args], capture_output=True, text=True)
    assert done.returncode == code, done.stderr
    return done.stdout, done.stderr


def said(stderr):
    """rectool's messages as the module gives them: without the program's name."""
    return "\n".join(line.removeprefix("rectool: ") for line in stderr.splitlines())


def csv_frame(text):
    # "None" is an incident's name, not a missing value, whatever pandas takes for one.
    return pd.read_csv(io.StringIO(text), keep_default_na=False, na_values=["", "nan"],
                       float_precision="round_trip")


def assert_single_or_double(got, want, name):
    """A column of doubles that holds singles too, as a drug's at its own samples or a summary's:
    each cell is its CSV text read as a double, or is a single and reads as that single."""
    got, want = got.astype(np.float64), want.astype(np.float64)
    np.testing.assert_array_equal(np.isnan(got), np.isnan(want), err_msg=name)
    single = (got == got.astype(np.float32).astype(np.float64)) & (
        got.astype(np.float32) == want.astype(np.float32))
    assert np.all((got == want) | single | np.isnan(got)), name


def assert_same(frame, text):
    """Every column and value of `frame` is what rectool's CSV `text` reads back as: a single
    as the single its shortest text gives, a missing value NaN, a missing text None."""
    expected = csv_frame(text)
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    for name in frame.columns:
        got, want = frame[name].to_numpy(), expected[name].to_numpy()
        if got.dtype == object:
            assert all(g is None or isinstance(g, str) for g in got), name
            assert [None if g is None else g for g in got] == [
                None if isinstance(w, float) and np.isnan(w) else str(w) for w in want], name
        elif got.dtype.kind == "f":
            # A single's bits are those of its CSV text read as a single; a double's its own.
            np.testing.assert_array_equal(got, want.astype(got.dtype), err_msg=name)
        else:
            assert got.dtype.kind in "iu", name
            np.testing.assert_array_equal(got.astype(np.int64), want.astype(np.int64),
                                          err_msg=name)


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    folder = tmp_path_factory.mktemp("samples") / "run"
    subprocess.run([MAKE_SAMPLES, str(folder)], check=True, capture_output=True)
    return folder


@pytest.fixture(scope="session")
def damaged(samples, tmp_path_factory):
    """A copy of the samples whose RCASE01.DAT is cut in the middle of a record, whose
    DCASE03.DAT is too short to hold an index, and with an RSHORT.DAT cut inside its header."""
    folder = tmp_path_factory.mktemp("damaged") / "run"
    shutil.copytree(samples, folder)
    recorder = folder / "Recorder" / "RCASE01.DAT"
    size = recorder.stat().st_size
    with open(recorder, "r+b") as f:
        f.truncate(size // 2 + 33)
    drug = folder / "Recorder" / "DCASE03.DAT"
    with open(drug, "r+b") as f:
        f.truncate(3)
    header = (samples / "Recorder" / "RCASE02.DAT").read_bytes()[:100]
    (folder / "Recorder" / "RSHORT.DAT").write_bytes(header)
    return folder
