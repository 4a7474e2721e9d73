"""Python's errors, each with rectool's words."""
import pytest

import recording_review as rr
from conftest import rectool, said


def test_a_folder_that_cannot_be_one(tmp_path):
    with pytest.raises(FileNotFoundError, match="^.*/gone: no such directory$"):
        rr.Folder(str(tmp_path / "gone"))
    (tmp_path / "file").write_text("")
    with pytest.raises(NotADirectoryError, match="^.*/file: not a directory$"):
        rr.Folder(str(tmp_path / "file"))
    with pytest.raises(FileNotFoundError, match="^.* holds no Recorder folder$"):
        rr.Folder(str(tmp_path))


@pytest.mark.parametrize("name", ["RCASE1", "rcase01.dat.bak", "Recorder/nothing.dat", ""])
def test_a_recording_not_found_is_a_key_error_with_the_nearest_name(samples, name):
    _, err = rectool(samples, "vitals", name, code=1)
    with pytest.raises(KeyError) as error:
        rr.Folder(str(samples))[name]
    assert error.value.args[0] == said(err)
    if name == "RCASE1":
        assert said(err) == "RCASE1: no such recorder file (the nearest is RCASE01.DAT)"


def test_bad_options_are_value_errors_with_rectools_words(samples):
    rec = rr.Folder(str(samples))["RCASE01"]
    _, err = rectool(samples, "vitals", "RCASE01", "--signs", "hr,bogus", code=2)
    with pytest.raises(ValueError) as error:
        rec.vitals(signs=["hr", "bogus"])
    assert error.value.args[0] == said(err).splitlines()[0]
    _, err = rectool(samples, "drug", "RCASE01", "bogus", code=2)
    with pytest.raises(ValueError) as error:
        rec.drug("bogus")
    assert error.value.args[0] == said(err).splitlines()[0]
    for start, end in [("soon", None), (-5, None), (None, "1:xx")]:
        with pytest.raises(ValueError, match="takes a time"):
            rec.vitals(start=start, end=end)
    with pytest.raises(ValueError, match="end must come after start"):
        rec.vitals(start=100, end=50)


def test_a_drug_without_data_is_a_key_error(samples):
    rec = rr.Folder(str(samples))["RCASE01"]
    _, err = rectool(samples, "drug", "RCASE01", "ketamine", code=1)
    with pytest.raises(KeyError) as error:
        rec.drug("ketamine")
    assert error.value.args[0] == said(err)
