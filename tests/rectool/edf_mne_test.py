#!/usr/bin/env python3
"""The EDF+ and BDF+ files rectool writes, read by MNE as researchers read them.

    edf_mne_test.py EDF_TESTS

EDF_TESTS is the test program that writes the fixture files and, beside each, what every sample
should read back as. Exits 77 (skipped) where neither the Python on PATH nor the system's has MNE.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import mne
except ImportError:
    # A Python of one's own first on PATH may lack the system's MNE: the system's is tried too.
    system = "/usr/bin/python3"
    if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system):
        os.execv(system, [system] + sys.argv)
    print("mne is not installed: skipped")
    sys.exit(77)


def check(path, expected):
    failures = []
    read = mne.io.read_raw_bdf if path.endswith(".bdf") else mne.io.read_raw_edf
    raw = read(path, preload=True, verbose="error")
    labels = [s["label"] for s in expected["signals"]]
    if raw.ch_names != labels:
        failures.append(f"labels {raw.ch_names} for {labels}")
        return failures
    rate = 1 / expected["step"]
    if not math.isclose(raw.info["sfreq"], rate):
        failures.append(f"rate {raw.info['sfreq']} for {rate}")
    # MNE keeps only the units it knows (volts and the like) and shows others as "n/a"; the
    # units are read back with EDFlib's reader instead. It scales only volts, so each of these
    # signals comes as the header's physical values.
    data = raw.get_data()
    for k, signal in enumerate(expected["signals"]):
        label = signal["label"]
        values = signal["values"]
        if data.shape[1] != len(values):
            failures.append(f"{label}: {data.shape[1]} samples for {len(values)}")
            continue
        half = signal["resolution"] / 2 * (1 + 1e-6)
        for i, want in enumerate(values):
            if abs(data[k, i] - want) > half:
                failures.append(f"{label} sample {i}: {data[k, i]!r} for {want!r}")
    notes = [(round(a["onset"], 4), a["text"]) for a in expected["annotations"]]
    got = [(round(float(o), 4), d) for o, d in zip(raw.annotations.onset, raw.annotations.description)]
    if got != notes:
        failures.append(f"annotations {got} for {notes}")
    return failures


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(
            [sys.argv[1], "--gtest_filter=Edf.WriteFixtureForOtherReaders"],
            check=True,
            stdout=subprocess.DEVNULL,
            env=dict(os.environ, EDF_FIXTURE_DIR=folder),
        )
        failures = []
        for name in ("fixture.edf", "fixture.bdf"):
            path = os.path.join(folder, name)
            with open(path + ".json", encoding="utf-8") as f:
                expected = json.load(f)
            failures += [f"{name}: {f}" for f in check(path, expected)]
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
