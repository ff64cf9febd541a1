#!/usr/bin/python3
"""Rewrites the edit list of an MP4's first track, as other tools leave it.

    edit_list.py IN OUT empty
    edit_list.py IN OUT DURATION_MS

empty: the track's elst keeps its box but holds no entry (a free box takes
the bytes of the entries, so no other box moves). DURATION_MS: the track's
first edit shows that many milliseconds from the
media time it had: a trim that leaves the rest of the media in the file."""
import struct
import sys

from damage_media import find


def rewrite(data, how):
    data = bytearray(data)
    b, p, e = find(data, [b'moov', b'trak', b'edts', b'elst'])
    version = data[p]
    count = struct.unpack('>I', data[p + 4:p + 8])[0]
    if count < 1:
        raise SystemExit('the edit list holds no entry')
    if how == 'empty':
        struct.pack_into('>I', data, b, 16)
        struct.pack_into('>I', data, p + 4, 0)
        spare = e - (b + 16)
        struct.pack_into('>I4s', data, b + 16, spare, b'free')
        data[b + 24:e] = bytes(spare - 8)
    else:
        _mb, mp, _me = find(data, [b'moov', b'mvhd'])
        scale = struct.unpack('>I', data[mp + (20 if data[mp] == 1 else 12):][:4])[0]
        duration = int(how) * scale // 1000
        if version == 1:
            struct.pack_into('>Q', data, p + 8, duration)
        else:
            struct.pack_into('>I', data, p + 8, duration)
    return bytes(data)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    with open(sys.argv[1], 'rb') as f:
        source = f.read()
    with open(sys.argv[2], 'wb') as f:
        f.write(rewrite(source, sys.argv[3]))
