#!/usr/bin/python3
"""Damages a camera file (an MP4 with the camera's trailer after its boxes)
the ways broken recordings and hostile files are damaged.

    damage_media.py KIND IN OUT

KIND: zero-avcc (the decoder configuration zeroed), cut-mdat (the second half
of the media data gone, the index kept), huge-stsz (every sample size
2 GiB - 1), zero-stsz (every sample size 0), far-stco (the second half of
the chunk offsets past the file's end), zero-stts (the time-to-sample
table's first delta 0), short-last-sample (the first track's last sample
lasts one tick of its time scale, as a stream copy that knew no duration for
its last packet leaves it), zero-mdhd (the first track's media time scale 0),
no-trailer (the file ends after its boxes),
short-trailer (the last 16 bytes gone), bad-magic (the trailer's end magic
changed), sound-entry-XXXX (the sound track's sample entry of type XXXX,
its decoder description renamed, as another maker's sound codec is stored),
movie-scale-1 (the movie's time scale 1: each edit lasts its value in
seconds), movie-scale-0 (the movie's time scale 0, which FFmpeg takes as
1), sound-scale-max (the sound track's media time scale 0xFFFFFFFF),
sound-scale-2^31 (that time scale 0x80000000),
ctts-min (the first composition offset of the first track -2^31),
ctts-min-all (every composition offset of the first track -2^31, in a
version-1 box), stsz-count-N (the first track's sample-size table lists N
samples, its box unchanged), stco-count-N (the first track's chunk-offset
table claims N entries, its box unchanged), huge-moov (the movie box, last in the file, claims 500 MiB)."""
import struct
import sys


def boxes(data, start, end):
    """(type, box start, payload start, box end) of the boxes in data[start:end]."""
    i = start
    while i + 8 <= end:
        size, kind = struct.unpack('>I4s', data[i:i + 8])
        head = 8
        if size == 1:
            size = struct.unpack('>Q', data[i + 8:i + 16])[0]
            head = 16
        elif size == 0:
            size = end - i
        if size < head or i + size > end:
            break
        yield kind, i, i + head, i + size
        i += size


def find(data, path, start=0, end=None):
    """The first box along a path of types, e.g. [b'moov', b'trak', ...]."""
    end = len(data) if end is None else end
    # Sample entries carry fields before their child boxes.
    skip = {b'stsd': 8, b'avc1': 78, b'hvc1': 78, b'hev1': 78}
    for kind, b, p, e in boxes(data, start, end):
        if kind != path[0]:
            continue
        if len(path) == 1:
            return b, p, e
        return find(data, path[1:], p + skip.get(kind, 0), e)
    raise SystemExit('no box ' + path[0].decode())


def top_end(data):
    """Where the top-level boxes end (the trailer starts)."""
    last = 0
    for _kind, _b, _p, e in boxes(data, 0, len(data)):
        last = e
    return last


STBL = [b'moov', b'trak', b'mdia', b'minf', b'stbl']


def replace_box(data, path, box):
    """The file with the box along path replaced by box (its whole bytes),
    the boxes around it grown by the difference, and the chunk offsets of
    every track moved where media data lies behind it."""
    b, _p, e = find(data, path)
    delta = len(box) - (e - b)
    out = bytearray(data[:b]) + box + data[e:]
    for depth in range(1, len(path)):
        pb, _pp, _pe = find(data, path[:depth])
        if pb >= b:
            continue
        size = struct.unpack('>I', data[pb:pb + 4])[0]
        if size == 1:
            raise SystemExit('a 64-bit box size around ' + path[-1].decode())
        struct.pack_into('>I', out, pb, size + delta)
    _mb, mp, me = find(out, [b'moov'])
    for kind, _tb, tp, te in boxes(out, mp, me):
        if kind != b'trak':
            continue
        _sb, sp, se = find(out, STBL[2:], tp, te)
        for ck, _cb, cp, _ce in boxes(out, sp, se):
            if ck not in (b'stco', b'co64'):
                continue
            n = struct.unpack('>I', out[cp + 4:cp + 8])[0]
            wide = ck == b'co64'
            for i in range(n):
                at = cp + 8 + i * (8 if wide else 4)
                offset = struct.unpack('>Q' if wide else '>I', out[at:at + (8 if wide else 4)])[0]
                if offset > b:
                    struct.pack_into('>Q' if wide else '>I', out, at, offset + delta)
    return bytes(out)


def sound_entry(data, fourcc):
    """The sound track's first sample entry given the type fourcc, and its
    decoder description (an 'esds', also inside a QuickTime 'wave') renamed
    so that nothing of the old codec is left to read."""
    _mb, mp, me = find(data, [b'moov'])
    for kind, _tb, tp, te in boxes(data, mp, me):
        if kind != b'trak':
            continue
        _hb, hp, _he = find(data, [b'mdia', b'hdlr'], tp, te)
        if data[hp + 8:hp + 12] != b'soun':
            continue
        _sb, sp, se = find(data, STBL[2:] + [b'stsd'], tp, te)
        entry = sp + 8
        size = struct.unpack('>I', data[entry:entry + 4])[0]
        data[entry + 4:entry + 8] = fourcc
        version = struct.unpack('>H', data[entry + 16:entry + 18])[0]
        children = entry + 36 + {0: 0, 1: 16, 2: 36}.get(version, 0)
        for ck, cb, cp, ce in boxes(data, children, entry + size):
            if ck == b'esds':
                data[cb + 4:cb + 8] = b'xsds'
            if ck == b'wave':
                for wk, wb, _wp, _we in boxes(data, cp, ce):
                    if wk == b'esds':
                        data[wb + 4:wb + 8] = b'xsds'
        return data
    raise SystemExit('no sound track')


def damage(kind, data):
    data = bytearray(data)
    if kind.startswith('sound-entry-') and len(kind) == 16:
        return bytes(sound_entry(data, kind[12:].encode()))
    if kind == 'zero-avcc':
        _b, p, e = find(data, STBL + [b'stsd', b'avc1', b'avcC'])
        data[p:e] = bytes(e - p)
    elif kind == 'cut-mdat':
        b, p, e = find(data, [b'mdat'])
        half = (e - p) // 2
        del data[p + half:e]
        struct.pack_into('>I', data, b, e - b - (e - p - half))
    elif kind in ('huge-stsz', 'zero-stsz'):
        size = 0x7FFFFFFF if kind == 'huge-stsz' else 0
        _b, p, e = find(data, STBL + [b'stsz'])
        fixed, count = struct.unpack('>II', data[p + 4:p + 12])
        if fixed:
            struct.pack_into('>I', data, p + 4, size)
        for n in range(count if not fixed else 0):
            struct.pack_into('>I', data, p + 12 + 4 * n, size)
    elif kind == 'far-stco':
        try:
            _b, p, e = find(data, STBL + [b'stco'])
            wide = False
        except SystemExit:
            _b, p, e = find(data, STBL + [b'co64'])
            wide = True
        count = struct.unpack('>I', data[p + 4:p + 8])[0]
        if count < 2:
            raise SystemExit('one chunk only: nothing to move past the end')
        for n in range(count // 2, count):
            if wide:
                struct.pack_into('>Q', data, p + 8 + 8 * n, len(data) + (1 << 20))
            else:
                struct.pack_into('>I', data, p + 8 + 4 * n, 0xFFFFFF00)
    elif kind in ('zero-stts', 'ctts-min'):
        # The first entry's second field: a time delta or a composition offset.
        box, least, value = (b'stts', 1, 0) if kind == 'zero-stts' else (b'ctts', 3, 0x80000000)
        _b, p, e = find(data, STBL + [box])
        if struct.unpack('>I', data[p + 4:p + 8])[0] < least:
            raise SystemExit('a %s table of fewer than %d entries' % (box.decode(), least))
        struct.pack_into('>I', data, p + 12, value)
    elif kind == 'ctts-min-all':
        _b, p, e = find(data, STBL + [b'ctts'])
        data[p] = 1
        for n in range(struct.unpack('>I', data[p + 4:p + 8])[0]):
            struct.pack_into('>I', data, p + 12 + 8 * n, 0x80000000)
    elif kind.startswith('stsz-count-') or kind.startswith('stco-count-'):
        box, at = (b'stsz', 8) if kind.startswith('stsz') else (b'stco', 4)
        _b, p, e = find(data, STBL + [box])
        struct.pack_into('>I', data, p + at, int(kind[11:]))
    elif kind == 'short-last-sample':
        _b, p, e = find(data, STBL + [b'stts'])
        count = struct.unpack('>I', data[p + 4:p + 8])[0]
        table = [struct.unpack('>II', data[p + 8 + 8 * i:p + 16 + 8 * i]) for i in range(count)]
        if not table:
            raise SystemExit('an empty time-to-sample table')
        samples, delta = table.pop()
        table += ([(samples - 1, delta)] if samples > 1 else []) + [(1, 1)]
        body = bytes(data[p:p + 4]) + struct.pack('>I', len(table)) + b''.join(struct.pack('>II', *t) for t in table)
        return replace_box(bytes(data), STBL + [b'stts'], struct.pack('>I4s', 8 + len(body), b'stts') + body)
    elif kind == 'zero-mdhd':
        _b, p, e = find(data, [b'moov', b'trak', b'mdia', b'mdhd'])
        struct.pack_into('>I', data, p + (20 if data[p] == 1 else 12), 0)
    elif kind in ('movie-scale-1', 'movie-scale-0'):
        _b, p, e = find(data, [b'moov', b'mvhd'])
        struct.pack_into('>I', data, p + (20 if data[p] == 1 else 12), int(kind[-1]))
    elif kind in ('sound-scale-max', 'sound-scale-2^31'):
        _mb, mp, me = find(data, [b'moov'])
        for tk, _tb, tp, te in boxes(data, mp, me):
            _hb, hp, _he = find(data, [b'mdia', b'hdlr'], tp, te) if tk == b'trak' else (0, 0, 0)
            if tk == b'trak' and data[hp + 8:hp + 12] == b'soun':
                _db, dp, _de = find(data, [b'mdia', b'mdhd'], tp, te)
                struct.pack_into('>I', data, dp + (20 if data[dp] == 1 else 12),
                                 0xFFFFFFFF if kind == 'sound-scale-max' else 0x80000000)
                break
        else:
            raise SystemExit('no sound track')
    elif kind == 'huge-moov':
        b, p, e = find(data, [b'moov'])
        if e != top_end(data):
            raise SystemExit('the movie box is not the last box')
        struct.pack_into('>I', data, b, 500 << 20)
    elif kind == 'bad-magic':
        data[-1] ^= 0xFF
    elif kind == 'no-trailer':
        del data[top_end(data):]
    elif kind == 'short-trailer':
        del data[-16:]
    else:
        raise SystemExit('unknown damage ' + kind)
    return bytes(data)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    with open(sys.argv[2], 'rb') as f:
        source = f.read()
    with open(sys.argv[3], 'wb') as f:
        f.write(damage(sys.argv[1], source))
