"""Writes small damaged or hostile zip archives for the reader's tests.

Usage: make_hostile.py CASE OUTPUT [OUTSIDE]
OUTSIDE is an absolute folder that entry names try to reach.
"""
import io
import struct
import sys
import zipfile
import zlib


def valid_archive(files):
    """files: (name, data) or (name, data, host) with the "version made by" host."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, *host in files:
            if not host:
                archive.writestr(name, data)
                continue
            info = zipfile.ZipInfo(name, (2022, 6, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = host[0]
            archive.writestr(info, data)
    return bytearray(buffer.getvalue())


DOS_HOST = 0  # "\\" separates folders in names from this host


def central_records(data):
    """Offsets of the central directory records, in order."""
    offsets, at = [], data.find(b"PK\x01\x02")
    while at >= 0:
        offsets.append(at)
        at = data.find(b"PK\x01\x02", at + 4)
    return offsets


THREE = [("a.txt", b"alpha " * 200), ("b.txt", b"beta\n" * 50), ("c.txt", b"gamma\n" * 70)]


def case_empty(_):
    return b""


def case_garbage(_):
    return b"this is no zip archive at all\n" * 40


def case_truncated(_):
    data = valid_archive(THREE)
    return data[: len(data) // 2]


def case_damaged_directory(_):
    data = valid_archive(THREE)
    second = central_records(data)[1]
    data[second : second + 4] = b"XXXX"
    return data


def case_directory_beyond_end(_):
    data = valid_archive(THREE)
    end = data.rfind(b"PK\x05\x06")
    data[end + 16 : end + 20] = struct.pack("<I", len(data) + 1000)
    return data


def case_entry_count_too_large(_):
    data = valid_archive(THREE)
    end = data.rfind(b"PK\x05\x06")
    data[end + 8 : end + 12] = struct.pack("<HH", 60000, 60000)
    return data


def with_zip64_end(data, entries=None, size=None, offset=None):
    """The archive with zip64 end records after its directory, the classic end record marking
    its fields as held there; each value the zip64 record claims is the true one unless given."""
    end = data.rfind(b"PK\x05\x06")
    count, = struct.unpack("<H", data[end + 10 : end + 12])
    true_size, true_offset = struct.unpack("<II", data[end + 12 : end + 20])
    entries = count if entries is None else entries
    size = true_size if size is None else size
    offset = true_offset if offset is None else offset
    record_offset = end
    record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, entries, entries, size, offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, record_offset, 1)
    classic = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return data[:end] + record + locator + classic


def case_zip64_end(_):
    return with_zip64_end(valid_archive(THREE))


def case_zip64_billions_of_entries(_):
    return with_zip64_end(valid_archive(THREE), entries=4_000_000_000)


def case_zip64_entry_count_beyond_64_bits(_):
    return with_zip64_end(valid_archive(THREE), entries=2**64 - 1)


def case_zip64_huge_directory(_):
    return with_zip64_end(valid_archive(THREE), size=2**62)


def case_zip64_directory_far_beyond_end(_):
    return with_zip64_end(valid_archive(THREE), offset=2**63 + 5)


def with_declared_size(name, length, declared):
    """One deflated entry of length bytes whose headers declare another size."""
    data = valid_archive([(name, b"A" * length)])
    data[22:26] = struct.pack("<I", declared)
    record = central_records(data)[0]
    data[record + 24 : record + 28] = struct.pack("<I", declared)
    return data


def case_data_longer_than_declared(_):
    return with_declared_size("long.txt", 100000, 10)


def case_crc_mismatch(_):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("a.txt", b"hello world, this is stored text")
    data = bytearray(buffer.getvalue())
    at = data.find(b"hello")
    data[at] = ord("j")
    return data


def case_deflated_crc_mismatch(_):
    """Sound deflated data under a CRC that belongs to other data."""
    data = valid_archive(THREE)
    wrong = struct.pack("<I", zlib.crc32(b"other data"))
    data[14:18] = wrong
    record = central_records(data)[0]
    data[record + 16 : record + 20] = wrong
    return data


def case_data_shorter_than_declared(_):
    return with_declared_size("short.txt", 1000, 2000)


def case_overlapping_entries(_):
    """Two directory records point at the same local header (a zip bomb's trick)."""
    data = valid_archive([("a.txt", b"alpha " * 200), ("b.txt", b"alpha " * 200)])
    first, second = central_records(data)
    data[second + 42 : second + 46] = data[first + 42 : first + 46]
    return data


def case_strong_encryption(_):
    """The first entry flagged as encrypted with a method no reader here knows."""
    data = valid_archive(THREE)
    flags = struct.pack("<H", 0x41)
    data[6:8] = flags
    data[central_records(data)[0] + 8 : central_records(data)[0] + 10] = flags
    return data


def case_local_extra_overrun(_):
    """A local header whose extra field length makes the data run into the next entry."""
    data = valid_archive(THREE)
    data[28:30] = struct.pack("<H", 0xFFFF)
    return data


def case_hostile_names(outside):
    return valid_archive([
        ("../evil.txt", b"1"),
        (outside.rstrip("/") + "/absolute.txt", b"2"),
        ("..\\evil2.txt", b"3", DOS_HOST),
        ("C:\\evil3.txt", b"4", DOS_HOST),
        ("..\\evil5.txt", b"7"),  # from a unix host: one name, "\\" a character of it
        ("ctl\nn\u00e4me\u0085\x7f.txt", b"5"),  # UTF-8 flagged: libzip keeps the controls
        ("sub/../../evil4.txt", b"6"),
    ])


def case_link_entry(outside):
    """An entry marked as a unix symbolic link pointing outside, then a file written through it."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        link = zipfile.ZipInfo("link")
        link.create_system = 3
        link.external_attr = 0o120777 << 16
        archive.writestr(link, outside)
        archive.writestr("link/file.txt", b"through the link")
    return buffer.getvalue()


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}

if __name__ == "__main__":
    case, output = sys.argv[1], sys.argv[2]
    outside = sys.argv[3] if len(sys.argv) > 3 else "/nonexistent"
    with open(output, "wb") as stream:
        stream.write(CASES[case](outside))
