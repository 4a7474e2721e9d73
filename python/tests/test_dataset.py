"""folder.dataset() against rectool dataset's CSV: the same columns and rows, every value the
stored one."""
import numpy as np
import pytest

import recording_review as rr
from conftest import assert_same, assert_single_or_double, csv_frame, rectool


def assert_same_dataset(frame, text):
    """As assert_same, but a drug's cell at one of its own samples is that sample's single,
    which the CSV writes as the single's shortest text, and between samples a double."""
    expected = csv_frame(text)
    drugs = [c for c in frame.columns if c.endswith(("_plasma", "_effect")) or c == "value"]
    others = [c for c in frame.columns if c not in drugs]
    assert list(frame.columns) == list(expected.columns)
    for name in drugs:
        got, want = frame[name].to_numpy(), expected[name].to_numpy()
        assert got.dtype == np.float64, name
        assert_single_or_double(got, want, name)
    return others


@pytest.mark.parametrize("words, kwargs", [
    (["--interval", "10"], dict(interval=10)),
    (["--signs", "hr,spo2", "--drugs", "propofol,isoflurane"],
     dict(signs=["hr", "spo2"], drugs="propofol,isoflurane")),
    (["--around", "intub", "--before", "120", "--after", "60", "--interval", "5"],
     dict(around="intub", before=120, after="1min", interval=5)),
    (["--around", "propofol", "--around", "INTUBAT", "--first", "--interval", "10"],
     dict(around=["propofol", "INTUBAT"], first=True, interval=10)),
    (["--long", "--signs", "hr,ph,temp", "--drugs", "propofol,isoflurane", "--interval", "30"],
     dict(long=True, signs="hr,ph,temp", drugs="propofol,isoflurane", interval=30)),
    (["--long", "--around", "intubat", "--signs", "spo2", "--drugs", "propofol", "--interval", "5"],
     dict(long=True, around="intubat", signs="spo2", drugs="propofol", interval=5)),
    (["--from", "300", "--to", "0:15:00", "RCASE11", "RCASE03"],
     dict(start=300, end="0:15:00", recordings=["RCASE11", "RCASE03"])),
])
def test_the_dataset_is_rectools(samples, words, kwargs):
    frame = rr.Folder(samples).dataset(**kwargs)
    csv = rectool(samples, "dataset", *words)[0]
    others = assert_same_dataset(frame, csv)
    assert_same(frame[others], csv_frame(csv)[others].to_csv(index=False))
    assert len(frame) > 0


def test_the_dataset_says_rectools_mistakes(samples):
    folder = rr.Folder(samples)
    with pytest.raises(ValueError, match="--interval takes a positive number"):
        folder.dataset(interval=-1)
    with pytest.raises(ValueError, match="aspirin"):
        folder.dataset(drugs="aspirin")
    with pytest.raises(ValueError, match="--to must come after --from"):
        folder.dataset(start=600, end=300)
