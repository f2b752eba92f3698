"""Reads export files as CSV readers do by default: UTF-8 (the byte-order mark skipped) in the
RFC 4180 dialect, strict; every record as long as the header, and the time column numeric.

usage: CheckCsv.py FILE HEADER_CELL...
"""
import csv
import math
import sys

path, header = sys.argv[1], sys.argv[2:]
with open(path, encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f, strict=True))
if rows[0] != header:
    sys.exit(f"{path}: header {rows[0]!r}, expected {header!r}")
for number, row in enumerate(rows[1:], start=2):
    if len(row) != len(header):
        sys.exit(f"{path}: record {number} has {len(row)} fields, expected {len(header)}")
    if not math.isfinite(float(row[0])):
        sys.exit(f"{path}: record {number} has time {row[0]!r}")
print(f"{path}: {len(rows) - 1} records")
