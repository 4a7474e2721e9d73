"""folder.summary() against rectool summary's CSV: the same columns and rows, every value the
stored one."""
import numpy as np
import pytest

import recording_review as rr
from conftest import assert_single_or_double, csv_frame, rectool


def assert_same_summary(frame, text):
    """Every column is the CSV's: texts as texts, whole numbers exactly, a single as the single
    its shortest text reads back as, a double exactly."""
    expected = csv_frame(text)
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    for name in frame.columns:
        got, want = frame[name].to_numpy(), expected[name].to_numpy()
        if got.dtype == object:
            assert [g for g in got] == [None if isinstance(w, float) and np.isnan(w) else str(w)
                                        for w in want], name
            continue
        assert_single_or_double(got, want, name)


@pytest.mark.parametrize("words, kwargs", [
    ([], {}),
    (["--signs", "spo2,abp", "--range", "abp<65", "--event", "induction=propofol", "--event",
      "intubation=INTUBAT"],
     dict(signs="spo2,abp", ranges=["abp<65"],
          events={"induction": "propofol", "intubation": "INTUBAT"})),
    (["RCASE03", "RCASE11", "--signs", "hr"], dict(recordings=["RCASE03", "RCASE11"], signs="hr")),
])
def test_the_summary_is_rectools(samples, words, kwargs):
    frame = rr.Folder(samples).summary(**kwargs)
    assert_same_summary(frame, rectool(samples, "summary", *words)[0])
    assert frame["spo2_min" if "hr" != kwargs.get("signs") else "hr_min"].dtype == np.int64


def test_the_summary_says_rectools_mistakes(samples, damaged):
    folder = rr.Folder(samples)
    with pytest.raises(ValueError, match="unknown vital sign"):
        folder.summary(signs="hart")
    with pytest.raises(ValueError, match="not a range bound"):
        folder.summary(ranges="spo2<<90")
    with pytest.raises(KeyError, match="no such recorder file"):
        folder.summary(recordings=["RNONE"])
    with pytest.warns(UserWarning):
        frame = rr.Folder(damaged).summary(signs="hr")
    status = dict(zip(frame["file"], frame["status"]))
    assert status["RCASE02.DAT"] == "complete"
    assert status["RCASE01.DAT"] != "complete"
