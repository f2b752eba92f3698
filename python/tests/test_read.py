"""Reading: every channel of the generated shapes, raw and physical, against the values the
generator defines and against the C++ tool's export; chunks and time ranges against whole reads."""

import math
import os
import subprocess
import threading

import numpy as np
import pytest

import mesquon
from conftest import RECORDS, export_csv


def mix(i, k):
    """The generator's well-mixed word for (record, channel)."""
    i = np.asarray(i, dtype=np.uint32)
    with np.errstate(over="ignore"):
        x = i * np.uint32(0x9E3779B1) + np.uint32((k + 1) * 0x85EBCA77 & 0xFFFFFFFF)
        x ^= x >> np.uint32(15)
        x *= np.uint32(0x2C1B3C6D)
        x ^= x >> np.uint32(12)
        x *= np.uint32(0x297A2D39)
        x ^= x >> np.uint32(15)
    return x


def test_wide_values_and_types(shapes):
    i = np.arange(RECORDS, dtype=np.uint32)
    expected = {}
    for k in range(16):
        expected[f"u8_{k:02d}"] = ((i + 16 * k) & 0xFF).astype(np.uint8)
    for k in range(16, 32):
        expected[f"i16_{k - 16:02d}"] = ((i * 3 * (k + 1) + 4096 * k) & 0xFFFF).astype(np.uint16).view(np.int16)
    for k in range(32, 48):
        expected[f"f32_{k - 32:02d}"] = ((mix(i, k) >> 8).astype(np.int64) - 8388608).astype(np.float32) / np.float32(65536)
    for k in range(48, 64):
        expected[f"f64_{k - 48:02d}"] = (mix(i, k).astype(np.float64) - 2147483648.0) / 1024.0
    with mesquon.open(shapes["wide"]) as f:
        assert f.version == "3.30" and f.version_number == 330
        assert f.subject == "wide" and f.author == "mesquon generate"
        (group,) = f.groups
        assert group.master is group.channels[0] and group.master.unit == "s"
        assert [c.name for c in group.channels[1:]] == list(expected)
        np.testing.assert_array_equal(group.master.raw(), np.arange(RECORDS) * 0.001)
        np.testing.assert_array_equal(f["u8_03"].timestamps(), np.arange(RECORDS) * 0.001)
        for channel in group.channels[1:]:
            raw, physical = channel.raw(), channel.physical()
            want = expected[channel.name]
            assert raw.dtype == want.dtype and physical.dtype == want.dtype, channel.name
            assert not raw.flags.owndata and raw.flags.writeable  # the library's column, not a copy
            np.testing.assert_array_equal(raw, want, err_msg=channel.name)
            np.testing.assert_array_equal(physical, want, err_msg=channel.name)


def _same(cell, value):
    if isinstance(value, str):
        return cell == value
    if isinstance(value, np.float32):
        # Single-precision values are written in their shortest single-precision form.
        return np.float32(float(cell)) == value or (math.isnan(float(cell)) and math.isnan(value))
    return float(cell) == float(value) or (math.isnan(float(cell)) and math.isnan(float(value)))


@pytest.mark.parametrize("shape", ["packed", "strings", "multi", "unsorted"])
@pytest.mark.parametrize("physical", [False, True])
def test_matches_the_tool_export(shapes, tool, tmp_path, shape, physical):
    exported = export_csv(tool, shapes[shape], tmp_path / "csv", physical)
    with mesquon.open(shapes[shape]) as f:
        assert len(f.groups) == len(exported)
        for group, (header, rows) in zip(f.groups, exported):
            assert [h.split(" [")[0] for h in header] == [c.name for c in group.channels]
            assert len(rows) == group.records
            for k, channel in enumerate(group.channels):
                values = channel.physical() if physical else channel.raw()
                assert len(values) == len(rows)
                bad = [r for r, v in zip(rows, values) if not _same(r[k], v)]
                assert not bad, f"{shape} {channel.name}: {bad[:3]}"


def test_packed_bits(shapes):
    i = np.arange(RECORDS, dtype=np.uint32)
    with mesquon.open(shapes["packed"]) as f:
        g = f.groups[0]
        names = [c.name for c in g.channels[1:]]
        for seed, name in enumerate(names):
            c = g[name]
            raw = c.raw()
            word = mix(i, seed)
            if name.startswith(("flag", "nib", "f12")):
                want = word & np.uint32((1 << c.bit_count) - 1)
            else:
                bits = c.bit_count
                v = (word & np.uint32((1 << bits) - 1)).astype(np.int64)
                want = np.where(v >> (bits - 1) & 1, v - (1 << bits), v)
            np.testing.assert_array_equal(raw.astype(np.int64), want.astype(np.int64), err_msg=name)


@pytest.mark.parametrize("shape", ["multi", "unsorted", "strings"])
def test_chunks_equal_the_whole_read(shapes, shape):
    with mesquon.open(shapes[shape]) as f:
        for g in f.groups:
            whole = g.read(physical=False)
            times = g.timestamps()
            firsts, parts, stamps = [], {n: [] for n in whole}, []
            for chunk in g.iter_chunks(records=77):
                assert 0 < len(chunk.timestamps) <= 77
                firsts.append(chunk.first)
                stamps.append(chunk.timestamps)
                for n, a in chunk.columns.items():
                    parts[n].append(a)
            assert firsts == list(range(0, g.records, 77))
            np.testing.assert_array_equal(np.concatenate(stamps), times)
            for n, a in whole.items():
                np.testing.assert_array_equal(np.concatenate(parts[n]), a, err_msg=n)


def test_time_ranges_and_selections(shapes):
    with mesquon.open(shapes["multi"]) as f:
        speed, temp = f.select(["speed_01", "temp_02"], start=0.1, stop=0.35)
        t_fast, t_medium = f.groups[0].timestamps(), f.groups[1].timestamps()
        for signal, times, group in ((speed, t_fast, 0), (temp, t_medium, 1)):
            keep = (times >= 0.1) & (times <= 0.35)
            np.testing.assert_array_equal(signal.timestamps, times[keep])
            whole = f.groups[group][signal.name].physical()
            np.testing.assert_array_equal(signal.values, whole[keep])
        chunks = list(f.groups[0].iter_chunks(records=50, start=0.1, stop=0.35))
        np.testing.assert_array_equal(np.concatenate([c.columns["speed_01"] for c in chunks]), speed.values)


def test_read_ahead_hands_out_the_same_values(shapes):
    with mesquon.open(shapes["wide"], read_ahead=0) as plain:
        expected = [c.raw() for c in plain.channels]
    # A budget of a few channels: reads in several passes; every array is handed out whole.
    for budget in (mesquon._reader.DEFAULT_READ_AHEAD, RECORDS * 20):
        with mesquon.open(shapes["wide"], read_ahead=budget) as f:
            got = [c.raw() for c in f.channels]
            again = f["f64_15"].raw()
        for c, a, b in zip(plain.channels, expected, got):
            np.testing.assert_array_equal(a, b, err_msg=c.name)
        np.testing.assert_array_equal(again, expected[-1])


def test_threads_read_files_at_once(shapes):
    """Reads run without the GIL and one file's lock keeps its reads apart."""
    with mesquon.open(shapes["unsorted"], read_ahead=0) as f:
        expected = {c.name: c.raw() for c in f.channels if not c.is_master}
    results, errors = [], []

    def work(shared):
        try:
            f = shared or mesquon.open(shapes["unsorted"], read_ahead=0)
            for _ in range(3):
                results.append({c.name: c.raw() for c in f.channels if not c.is_master})
        except Exception as e:  # reported below
            errors.append(e)

    shared = mesquon.open(shapes["unsorted"], read_ahead=0)
    threads = [threading.Thread(target=work, args=(shared if n % 2 else None,)) for n in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors and len(results) == 18
    for r in results:
        for name, a in expected.items():
            np.testing.assert_array_equal(r[name], a, err_msg=name)


def test_pandas_frame(shapes):
    with mesquon.open(shapes["multi"]) as f:
        g = f.groups[1]
        frame = g.to_pandas()
        assert list(frame.columns) == [c.name for c in g.channels[1:]]
        assert frame.index.name == "Time"
        np.testing.assert_array_equal(frame.index.to_numpy(), g.timestamps())
        np.testing.assert_array_equal(frame["temp_03"].to_numpy(), g["temp_03"].physical())
        part = g.to_pandas(channels=["pressure_01"], start=0.5, stop=0.9)
        assert list(part.columns) == ["pressure_01"] and part.index.min() >= 0.5 and part.index.max() <= 0.9
        assert len(part) == 41


def test_channels_of_one_name_in_a_group_keep_their_values(tmp_path):
    path = tmp_path / "twice.mdf"
    with mesquon.Writer(path) as w:
        g = w.add_group([mesquon.ChannelSpec("t", "f8", master=True), mesquon.ChannelSpec("a", "u1"),
                         mesquon.ChannelSpec("b", "u1", long_name="same"), mesquon.ChannelSpec("c", "u1", long_name="same")])
        w.append(g, [np.arange(4.0), np.full(4, 1, np.uint8), np.full(4, 2, np.uint8), np.full(4, 3, np.uint8)])
    with mesquon.open(path) as f:
        g = f.groups[0]
        with pytest.raises(KeyError, match="names 2 channels"):
            g["same"]
        assert g["b"].name == "same" and g["b"].raw()[0] == 2  # the short name still finds it
        values = g.read()
        assert {k: int(v[0]) for k, v in values.items()} == {"a": 1, "same (CN 2)": 2, "same (CN 3)": 3}
        (chunk,) = list(g.iter_chunks())
        assert {k: int(v[0]) for k, v in chunk.columns.items()} == {"a": 1, "same (CN 2)": 2, "same (CN 3)": 3}
        assert list(g.to_pandas().iloc[0]) == [1, 2, 3]


def test_mdf4_texts_variable_length_values_and_invalid_flags(tmp_path):
    samples = os.environ.get("MESQUON_MDF4_SAMPLES")
    if not samples:
        pytest.skip("MESQUON_MDF4_SAMPLES names no sample writer (ctest sets it)")
    subprocess.run([samples, str(tmp_path)], check=True)
    values = ["", "a", "hello", "x" * 300 + "end", "Grüße"]
    pick = [0, 1, 2, 3, 4, 2, 2, 1, 4, 0]
    for form in ("vlsd-sd", "vlsd-group"):
        with mesquon.open(tmp_path / f"{form}.mf4") as f:
            expected = [values[i] for i in pick]
            assert list(f["value"].raw()) == expected
            chunks = [v for c in f.groups[0].iter_chunks(records=3) for v in c.columns["value"]]
            assert chunks == expected
    with mesquon.open(tmp_path / "invalid.mf4") as f:
        v = f["v"]
        assert list(v.raw()) == [1, 2, 3, 4]
        assert list(v.invalid()) == [False, True, False, True]
        frame = f.groups[0].to_pandas()
        assert frame["v"].isna().tolist() == [False, True, False, True]
        assert frame["v"][frame["v"].notna()].tolist() == [1.0, 3.0]
    with mesquon.open(tmp_path / "remote.mf4") as f:
        timed = f.groups[1]
        assert timed.master.remote_group == 0 and f.groups[0].master.remote_group is None
        frame = timed.to_pandas()
        assert frame.index.tolist() == [0.5 * i for i in range(6)]
        assert frame["v"].tolist() == list(range(10, 16))
    with mesquon.open(tmp_path / "stored.mf4") as f:
        assert f["u32"].invalid() is None
        assert f.groups[0].native.invalidation_bytes == 0
