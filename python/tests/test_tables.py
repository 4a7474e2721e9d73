"""The module's tables against rectool's CSV of the same recordings."""
import warnings

import numpy as np
import pytest

import recording_review as rr
from conftest import assert_same, csv_frame, rectool, said


def sample_names(samples):
    return sorted(p.name for p in (samples / "Recorder").iterdir() if p.name.lower()[0] == "r")


def test_the_list_is_rectools_with_a_status(samples):
    frame = rr.Folder(str(samples)).recordings()
    assert list(frame["status"]) == ["ok"] * len(frame)
    assert_same(frame.drop(columns="status"),
                rectool(samples, "list", "--details", "--format", "csv")[0])


def test_every_table_of_every_sample_is_rectools(samples):
    folder = rr.Folder(str(samples))
    for name in sample_names(samples):
        rec = folder[name]
        assert_same(rec.vitals(), rectool(samples, "vitals", name, "--format", "csv")[0])
        assert_same(rec.events(), rectool(samples, "events", name, "--format", "csv")[0])
        assert rec.drugs
        for drug in rec.drugs:
            assert_same(rec.drug(drug), rectool(samples, "drug", name, drug, "--format", "csv")[0])


def test_a_recordings_facts_are_the_lists(samples):
    folder = rr.Folder(str(samples))
    listed = folder.recordings().set_index("file")
    for file in listed.index:
        rec = folder[file]
        row = listed.loc[file]
        assert (rec.file, rec.name, rec.date, rec.incident, rec.incident_code, rec.duration_s) == (
            file, row["name"], row["date"], row["incident_name"], row["incident"],
            row["duration_s"])
        assert ";".join(rec.drugs) == row["drugs"]


def test_stored_types_and_arrays_held_as_made(samples):
    rec = rr.Folder(str(samples))["RCASE01"]
    vitals = rec.vitals()
    assert vitals["time_s"].dtype == np.int64
    assert vitals["hr"].dtype == np.int16 and vitals["temp"].dtype == np.float32
    # Each column is the array made in C++, not a copy of it.
    for name in ("time_s", "hr", "temp"):
        assert not vitals[name].to_numpy().flags.owndata, name
    propofol, isoflurane = rec.drug("propofol"), rec.drug("Isoflurane")
    assert propofol["plasma"].dtype == np.float32
    # An inhaled agent's concentration is the stored value in its unit, a double as the CSV's.
    assert isoflurane["plasma"].dtype == np.float64


@pytest.mark.parametrize("signs, start, end, columns", [
    ("hr", None, None, ["hr"]),
    (["abp", "spo2"], 60, "5min", ["abp_sys", "abp_dia", "abp_mean", "spo2"]),
    ("ABP_MEAN,temp", "0:01:05", 4000.5, ["abp_sys", "abp_dia", "abp_mean", "temp"]),
    (None, "1h", None, None),
])
def test_vitals_choose_signs_and_times(samples, signs, start, end, columns):
    rec = rr.Folder(str(samples))["RCASE01"]
    frame = rec.vitals(signs=signs, start=start, end=end)
    expected = csv_frame(rectool(samples, "vitals", "RCASE01", "--format", "csv")[0])
    bounds = {None: None, 60: 60, "5min": 300, "0:01:05": 65, 4000.5: 4000.5, "1h": 3600}
    if bounds[start] is not None:
        expected = expected[expected["time_s"] >= bounds[start]]
    if bounds[end] is not None:
        expected = expected[expected["time_s"] <= bounds[end]]
    if columns is not None:
        expected = expected[["time_s", "clock", *columns]]
    assert len(expected) > 0
    assert_same(frame, expected.to_csv(index=False))


@pytest.mark.parametrize("table, command", [(rr.signs, "signs"), (rr.drugs, "drugs")])
def test_the_tables_of_names_are_rectools(samples, table, command):
    assert_same(table(), rectool(samples, command, "--format", "csv")[0])


@pytest.mark.parametrize("name, rows", [("RCASE01", range(1, 450)), ("RSHORT", range(0, 1))])
def test_a_recording_cut_short_warns_and_keeps_what_was_read(damaged, name, rows):
    folder = rr.Folder(damaged)
    csv, err = rectool(damaged, "vitals", name, "--format", "csv", code=1)
    with pytest.warns(UserWarning) as caught:
        rec = folder[name]
    assert [str(w.message) for w in caught] == [said(err)]
    vitals = rec.vitals()
    assert len(vitals) in rows
    assert_same(vitals, csv)
    assert_same(rec.events(), rectool(damaged, "events", name, "--format", "csv", code=1)[0])
    assert rec.duration_s == (vitals["time_s"].iloc[-1] if len(vitals) else 0)
    # Without a whole header the recording has no name, date or incident to give.
    assert (rec.name is None) == (name == "RSHORT")


def test_the_list_of_a_damaged_folder_names_what_is_wrong(damaged):
    csv, err = rectool(damaged, "list", "--details", "--format", "csv", code=1)
    with pytest.warns(UserWarning) as caught:
        frame = rr.Folder(str(damaged)).recordings()
    assert [str(w.message) for w in caught] == [said(err)]
    status = frame.set_index("file")["status"]
    assert status["RCASE01.DAT"] == said(err)
    assert (status.drop("RCASE01.DAT") == "ok").all()
    assert_same(frame.drop(columns="status"), csv)


def test_a_drug_file_cut_short(damaged):
    _, err = rectool(damaged, "drug", "RCASE03", "propofol", "--format", "csv", code=1)
    index, series = said(err).splitlines()
    assert "too short" in index
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rec = rr.Folder(str(damaged))["RCASE03"]
    assert [str(w.message) for w in caught] == [index]
    assert rec.drugs == []
    with pytest.raises(KeyError) as error:
        rec.drug("propofol")
    assert error.value.args[0] == series
