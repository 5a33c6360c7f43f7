"""Prints what an independent ZIP reader sees in an archive, as JSON, for the archive tests."""
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = []
    for info in archive.infolist():
        entries.append({
            "name": info.filename,
            "method": info.compress_type,
            "utf8": bool(info.flag_bits & 0x800),
            "date": list(info.date_time),
            "size": info.file_size,
            "data": archive.read(info).decode("utf-8", "replace"),
        })
    print(json.dumps({
        "comment": archive.comment.decode("utf-8", "replace"),
        "bad": archive.testzip(),
        "entries": entries,
    }))
