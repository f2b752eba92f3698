"""Reading MDF 3 files: File, Group and Channel over the native reader."""

import os
from collections import namedtuple

import numpy as np

from . import _core
from ._errors import ChannelLookupError
from ._values import as_seconds, converter_of, physical_values

__all__ = ["File", "Group", "Channel", "Signal", "Chunk", "open"]

# Raw values read ahead, per file, by default (see File).
DEFAULT_READ_AHEAD = 256 << 20

Signal = namedtuple("Signal", "name unit timestamps values")
Signal.__doc__ = "One channel's values and the times of its group's records (None without a master)."

Chunk = namedtuple("Chunk", "group first timestamps columns")
Chunk.__doc__ = ("Records first .. first + len - 1 of a group: their times (None without a master) and "
                 "{channel name: values}.")


def open(path, read_ahead=DEFAULT_READ_AHEAD):  # noqa: A001 (mesquon.open, like io.open)
    """Opens an MDF 2.x/3.x file: a File, also a context manager."""
    return File(path, read_ahead=read_ahead)


def _lookup(channels, name, where):
    """The one channel of those called name (long name or short name)."""
    found = [c for c in channels if c.name == name]
    if not found:
        found = [c for c in channels if c.short_name == name]
    if len(found) == 1:
        return found[0]
    if found:
        listed = ", ".join(f"group {c.group.index} ({c.group.place}) channel {c.index}" for c in found)
        raise ChannelLookupError(
            f"{name!r} names {len(found)} channels in {where}: {listed}; choose one through its group, "
            f"e.g. file.groups[{found[0].group.index}][{name!r}]",
            [(c.group.index, c.name) for c in found])
    import difflib

    names = sorted({c.name for c in channels})
    close = difflib.get_close_matches(name, names, n=5)
    hint = f"; did you mean {', '.join(map(repr, close))}?" if close else ""
    raise ChannelLookupError(f"no channel {name!r} in {where}{hint}",
                             [(c.group.index, c.name) for c in channels if c.name in close])


def _keys(channels):
    """Dictionary keys of channels: their names, or where a name is given twice in the group,
    'name (CN i)' for each of them, so that no values are lost to a shared key."""
    names = [c.name for c in channels]
    return [f"{c.name} (CN {c.index})" if names.count(c.name) > 1 else c.name for c in channels]


class Channel:
    """One channel: its names, unit, data type, conversion and diagnostics, and its values."""

    def __init__(self, group, index, native):
        self.group = group
        self.index = index
        self._native = native
        self._converter = None

    # What the file says about the channel.
    name = property(lambda self: self._native.name, doc="The long name when there is one, else the short name.")
    short_name = property(lambda self: self._native.short_name)
    long_name = property(lambda self: self._native.long_name)
    display_name = property(lambda self: self._native.display_name)
    description = property(lambda self: self._native.description)
    comment = property(lambda self: self._native.comment)
    unit = property(lambda self: self._native.conversion.unit)
    conversion = property(lambda self: self._native.conversion,
                          doc="The conversion: type, parameters, formula, table, texts, ranges, unit.")
    data_type = property(lambda self: self._native.data_type, doc="The data type number as stored.")
    bit_count = property(lambda self: self._native.bit_count)
    bit_position = property(lambda self: self._native.bit_position)
    remote_group = property(lambda self: self._native.remote_group if self._native.remote_group >= 0 else None,
                            doc="MDF 4.2 remote master: the index of the group whose records hold the values "
                                "(value i of its master for record i); None for the group's own channels.")
    big_endian = property(lambda self: self._native.big_endian)
    sample_type = property(lambda self: self._native.sample_type,
                           doc="'u8' .. 'f64', 'bytes', 'string', or 'none' when it cannot be decoded.")
    dtype = property(lambda self: self._native.dtype, doc="The NumPy dtype of raw values; None for bytes and texts.")
    element_bytes = property(lambda self: self._native.element_bytes)
    sample_rate = property(lambda self: self._native.sample_rate)
    is_master = property(lambda self: self._native.is_master)
    decodable = property(lambda self: self._native.decodable)
    diagnostics = property(lambda self: list(self._native.diagnostics))
    native = property(lambda self: self._native, doc="The catalog entry with every field.")

    @property
    def place(self):
        return f"CN {self.index}, {self.group.place}"

    @property
    def converter(self):
        if self._converter is None:
            self._converter = converter_of(self._native)
        return self._converter

    @property
    def conversion_problem(self):
        """Why the conversion cannot be evaluated (physical values are then the raw ones), or ''."""
        return self.converter.problem

    def raw(self, start=None, stop=None):
        """The raw values: numbers in their natural dtype, byte arrays as bytes, texts as str.

        start, stop: times in seconds (inclusive) of the group's master channel.
        """
        return self.group._file._raw(self.group, self.index, self.group._records(start, stop))

    def physical(self, start=None, stop=None):
        """The physical values: the conversion applied (float64), the raw values where the
        conversion keeps them (identity, none, one that cannot be evaluated), and for text
        conversions an object array of the texts (the raw number where no text applies)."""
        return physical_values(self._native, self.converter, self.raw(start, stop))

    def invalid(self, start=None, stop=None):
        """True where a value is marked invalid (MDF 4 invalidation bits, and values of
        variable length that the file cannot give); None when the channel has no such flags."""
        first, count = self.group._records(start, stop)
        return self.group._file._handle().read_invalid(self.group.index, self.index, first, count)

    def timestamps(self, start=None, stop=None):
        """The times of the group's records (the master's physical values, float64)."""
        return self.group.timestamps(start, stop)

    def __repr__(self):
        unit = f" [{self.unit}]" if self.unit else ""
        return f"<Channel {self.name!r}{unit} {self.sample_type} group {self.group.index}>"


class Group:
    """A channel group: its records and channels (master included, in file order)."""

    def __init__(self, file, index, native):
        self._file = file
        self.index = index
        self._native = native
        self.channels = [Channel(self, i, c) for i, c in enumerate(native.channels)]
        self.master = self.channels[native.master] if native.master >= 0 else None

    data_group = property(lambda self: self._native.data_group)
    channel_group = property(lambda self: self._native.channel_group)
    comment = property(lambda self: self._native.comment)
    record_size = property(lambda self: self._native.record_size)
    record_count = property(lambda self: self._native.record_count, doc="The record count the file declares.")
    diagnostics = property(lambda self: list(self._native.diagnostics))
    file = property(lambda self: self._file)
    native = property(lambda self: self._native)

    @property
    def place(self):
        return f"CG {self.channel_group}, DG {self.data_group}"

    @property
    def records(self):
        """The records there are to read (fewer than declared when the file ends early)."""
        return self._file._handle().records_of(self.index)

    def __len__(self):
        return len(self.channels)

    def __iter__(self):
        return iter(self.channels)

    def __getitem__(self, name):
        if isinstance(name, int):
            return self.channels[name]
        return _lookup(self.channels, name, f"group {self.index} ({self.place})")

    def __contains__(self, name):
        return any(c.name == name or c.short_name == name for c in self.channels)

    def _records(self, start, stop):
        """(first, count) of the records from start to stop (seconds), or the whole group."""
        if start is None and stop is None:
            return 0, None
        if self.master is None:
            raise ValueError(f"group {self.index} ({self.place}) has no master channel: it cannot be cut by time")
        first, count = self._file._handle().time_range(self.index, -np.inf if start is None else float(start),
                                                       np.inf if stop is None else float(stop))
        return first, count

    def timestamps(self, start=None, stop=None):
        """The master channel's physical values (float64), or None without a master."""
        if self.master is None:
            return None
        return as_seconds(self.master.physical(start, stop))

    def _chosen(self, channels):
        if channels is None:
            return [c for c in self.channels if c.decodable and not c.is_master]
        return [c if isinstance(c, Channel) else self[c] for c in channels]

    def _read(self, chosen, physical, start, stop):
        """The values of the chosen channels, in their order, read in one pass."""
        first, count = self._records(start, stop)
        arrays = self._file._handle().read(self.index, [c.index for c in chosen], first, count)
        if physical:
            arrays = [physical_values(c._native, c.converter, a) for c, a in zip(chosen, arrays)]
        return arrays

    def read(self, channels=None, physical=True, start=None, stop=None):
        """{name: values} of the chosen channels (default: every decodable one but the master),
        read in one pass over the records. A name the group gives several channels is keyed
        'name (CN i)' for each."""
        chosen = self._chosen(channels)
        return dict(zip(_keys(chosen), self._read(chosen, physical, start, stop)))

    def to_pandas(self, physical=True, channels=None, start=None, stop=None):
        """A pandas DataFrame of the chosen channels (default: every decodable one but the
        master), indexed by the master's time (seconds), read in one pass over the records.
        Values marked invalid (MDF 4) are missing: NaN, or None among texts and bytes."""
        import pandas as pd

        chosen = self._chosen(channels)
        wanted = chosen + ([self.master] if self.master is not None else [])
        first, count = self._records(start, stop)
        arrays, invalid = self._file._handle().read_with_invalid(self.index, [c.index for c in wanted], first, count)
        index = None
        if self.master is not None:
            time = as_seconds(physical_values(self.master._native, self.master.converter, arrays.pop()))
            index = pd.Index(time, name=self.master.name)
        if physical:
            arrays = [physical_values(c._native, c.converter, a) for c, a in zip(chosen, arrays)]
        # Values marked invalid are missing: NaN among numbers (integers become floats), None
        # among texts and bytes.
        for k, flags in enumerate(invalid[:len(chosen)]):
            if flags is not None and flags.any():
                a = arrays[k]
                a = a.astype(np.float64) if a.dtype.kind in "iub" else a.astype(object) if a.dtype.kind != "f" else a.copy()
                a[flags] = np.nan if a.dtype.kind == "f" else None
                arrays[k] = a
        frame = pd.DataFrame(dict(enumerate(arrays)), index=index)
        frame.columns = [c.name for c in chosen]
        return frame

    def iter_chunks(self, records=65536, channels=None, physical=False, start=None, stop=None):
        """Chunk after chunk of at most `records` records: memory is bounded by one chunk."""
        if records < 1:
            raise ValueError("records must be at least 1")
        chosen = self._chosen(channels)
        keys = _keys(chosen)
        master = self.master
        wanted = chosen + ([master] if master is not None else [])
        first, count = self._records(start, stop)
        stream = _core.ChunkStream(self._file._handle(), self.index, [c.index for c in wanted], records, first, count)
        for _, at, arrays in stream:
            times = None
            if master is not None:
                times = as_seconds(physical_values(master._native, master.converter, arrays.pop()))
            if physical:
                arrays = [physical_values(c._native, c.converter, a) for c, a in zip(chosen, arrays)]
            yield Chunk(self.index, at, times, dict(zip(keys, arrays)))

    def __repr__(self):
        return f"<Group {self.index} ({self.place}) {len(self.channels)} channels, {self.record_count} records>"


class File:
    """An open MDF file: header texts, groups in file order (data group, then channel group).

    Reading one channel reads ahead the numeric channels after it in its group, in the same
    pass over the records, up to `read_ahead` bytes of values; they are handed over (and
    forgotten) when asked for. Reading every channel one after the other is then one pass per
    group instead of one per channel. read_ahead=0 reads exactly the channel asked for.
    """

    def __init__(self, path, read_ahead=DEFAULT_READ_AHEAD):
        self._path = os.fspath(path)
        self._native = _core.MdfFile(self._path)
        self._catalog = self._native.catalog
        self._read_ahead = int(read_ahead)
        self._ahead = {}  # (group, channel) -> raw values read ahead
        self.groups = [Group(self, i, g) for i, g in enumerate(self._catalog.groups)]

    path = property(lambda self: self._path)
    version = property(lambda self: self._catalog.format_id.strip(), doc="The version text, e.g. '3.30'.")
    version_number = property(lambda self: self._catalog.version, doc="The version number, e.g. 330.")
    program_id = property(lambda self: self._catalog.program_id)
    date = property(lambda self: self._catalog.date)
    time = property(lambda self: self._catalog.time)
    author = property(lambda self: self._catalog.author)
    organization = property(lambda self: self._catalog.organization)
    project = property(lambda self: self._catalog.project)
    subject = property(lambda self: self._catalog.subject)
    comment = property(lambda self: self._catalog.comment)
    program_data = property(lambda self: self._catalog.program_data)
    file_size = property(lambda self: self._catalog.file_size)
    diagnostics = property(lambda self: list(self._catalog.diagnostics), doc="Of the file as a whole.")
    clean = property(lambda self: self._catalog.clean, doc="Whether no element has a diagnostic.")
    catalog = property(lambda self: self._catalog, doc="The catalog with every field.")
    closed = property(lambda self: self._native.closed)

    @property
    def channels(self):
        """Every channel of every group, in file order."""
        return [c for g in self.groups for c in g.channels]

    def _handle(self):
        return self._native

    def _raw(self, group, channel, records):
        first, count = records
        key = (group.index, channel)
        if first == 0 and count is None:
            ahead = self._ahead.pop(key, None)
            if ahead is not None:
                return ahead
            chosen = self._read_ahead_of(group, channel)
        else:
            chosen = [channel]
        arrays = self._native.read(group.index, chosen, first, count)
        for c, a in zip(chosen[1:], arrays[1:]):
            self._ahead[(group.index, c)] = a
        return arrays[0]

    def _read_ahead_of(self, group, channel):
        """The channel and the numeric ones after it that fit in the read-ahead budget."""
        chosen = [channel]
        # Unsorted groups know their records only once counted: take the larger figure.
        records = max(group._native.available_records, group._native.record_count)
        budget = self._read_ahead - records * group.channels[channel].element_bytes
        for c in group.channels[channel + 1:]:
            if budget <= 0:
                break
            if not c.decodable or c.dtype is None or (group.index, c.index) in self._ahead:
                continue
            need = records * c.element_bytes
            if need > budget:
                break
            chosen.append(c.index)
            budget -= need
        return chosen

    def __getitem__(self, name):
        """The channel of that name (long name, else short name) in any group."""
        return _lookup(self.channels, name, self._path)

    def __contains__(self, name):
        return any(name in g for g in self.groups)

    def select(self, names, start=None, stop=None, physical=True):
        """Signals (name, unit, timestamps, values) of the named channels, in the order given;
        the channels of one group are read in one pass. start, stop: seconds, inclusive."""
        chosen = [n if isinstance(n, Channel) else self[n] for n in names]
        by_group = {}
        for c in chosen:
            by_group.setdefault(c.group.index, []).append(c)
        values, times = {}, {}
        for g, channels in by_group.items():
            group = self.groups[g]
            read = group._read(channels, physical, start, stop)
            times[g] = group.timestamps(start, stop)
            for c, a in zip(channels, read):
                values[(g, c.index)] = a
        return [Signal(c.name, c.unit, times[c.group.index], values[(c.group.index, c.index)]) for c in chosen]

    def close(self):
        self._ahead.clear()
        self._native.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed " if self.closed else ""
        return f"<{state}mesquon.File {self._path!r} version {self.version}, {len(self.groups)} groups>"
