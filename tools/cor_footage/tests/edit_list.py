#!/usr/bin/python3
"""Rewrites the edit list of an MP4's first track, as other tools leave it.

    edit_list.py IN OUT empty
    edit_list.py IN OUT DURATION_MS
    edit_list.py IN OUT many:N
    edit_list.py IN OUT many:N:media
    edit_list.py IN OUT many:N:pieces:MS
    edit_list.py IN OUT split:MS[:MS...]
    edit_list.py IN OUT swap:MS
    edit_list.py IN OUT zero:N
    edit_list.py IN OUT repeat:N
    edit_list.py IN OUT stretch:TICKS

empty: the track's elst keeps its box but holds no entry (a free box takes
the bytes of the entries, so no other box moves). DURATION_MS: the track's
first edit shows that many milliseconds from the
media time it had: a trim that leaves the rest of the media in the file.
many:N: N entries, N - 1 empty edits of 1 ms before the one the track had
(an editor's list of many entries); many:N:media: the N - 1 edits of 1 ms
each show the media from where the track's edit starts; many:N:pieces:MS:
N empty edits of 1 ms, then the track's edit cut into contiguous edits of
MS milliseconds. split:MS: the track's edit as two
contiguous edits, the first of MS milliseconds and the second the rest from
where the first ends (a clip split in two, both halves kept); more times
cut it in more contiguous edits. swap:MS: the track's edit as two edits
that show the media from MS milliseconds on first, then the MS before
(an edit list that plays the clip out of order). zero:N: N edits of no
duration before the track's edit, each from its media time. repeat:N: the
track's edit N times over (the whole clip shown N times). stretch:TICKS: the
track's edit as two contiguous edits, the first lasting TICKS of the movie's
time scale from the media time the track had, the second the rest from
where the media's first second ends (an edit list whose first edit runs far
past its media). The boxes
around the list grow with it, chunk offsets behind it move, and the track's
and the movie's durations hold what the edits show."""
import struct
import sys

from damage_media import find, replace_box


def entries(data, p):
    """(version, [(segment duration, media time, rate)]) of the elst at p."""
    version = data[p]
    count = struct.unpack('>I', data[p + 4:p + 8])[0]
    form = '>QqI' if version == 1 else '>IiI'
    size = struct.calcsize(form)
    return version, [struct.unpack(form, data[p + 8 + i * size:p + 8 + (i + 1) * size]) for i in range(count)]


def time_scales(data):
    """The movie's time scale and the first track's media time scale."""
    _b, mp, _e = find(data, [b'moov', b'mvhd'])
    movie = struct.unpack('>I', data[mp + (20 if data[mp] == 1 else 12):][:4])[0]
    _b, hp, _e = find(data, [b'moov', b'trak', b'mdia', b'mdhd'])
    media = struct.unpack('>I', data[hp + (20 if data[hp] == 1 else 12):][:4])[0]
    return movie, media


def replace_entries(data, new):
    """The file with the first track's elst holding the entries new (version
    1), its parent boxes grown and chunk offsets behind it moved."""
    body = struct.pack('>BxxxI', 1, len(new)) + b''.join(struct.pack('>QqhH', d, t, 1, 0) for d, t in new)
    out = bytearray(replace_box(data, [b'moov', b'trak', b'edts', b'elst'], struct.pack('>I4s', 8 + len(body), b'elst') + body))
    # The track and the movie last as long as the edits show, as an editor
    # writes them (a header that kept the old length would end the track
    # inside its edits).
    shown = sum(d for d, _t in new)
    for path, v0, v1 in (([b'moov', b'trak', b'tkhd'], 20, 28), ([b'moov', b'mvhd'], 16, 24)):
        _hb, hp, _he = find(out, path)
        wide = out[hp] == 1
        at = hp + (v1 if wide else v0)
        form = '>Q' if wide else '>I'
        if struct.unpack(form, out[at:at + struct.calcsize(form)])[0] < shown:
            struct.pack_into(form, out, at, shown if wide else min(shown, 0xFFFFFFFF))
    return bytes(out)


def rewrite(data, how):
    b, p, e = find(data, [b'moov', b'trak', b'edts', b'elst'])
    if how.split(':')[0] in ('many', 'split', 'swap', 'zero', 'repeat', 'stretch'):
        _version, old = entries(data, p)
        duration, media_time, _rate = old[-1]
        movie, media = time_scales(data)
        if how.startswith('zero:'):
            return replace_entries(data, [(0, media_time)] * int(how[5:]) + [(duration, media_time)])
        if how.startswith('repeat:'):
            return replace_entries(data, [(duration, media_time)] * int(how[7:]))
        if how.startswith('stretch:'):
            return replace_entries(data, [(int(how[8:], 0), media_time),
                                          (duration - movie, media_time + media)])
        if how.startswith('many:') and how.count(':') == 3:
            # many:N:pieces:MS: N empty edits of 1 ms, then the track's edit
            # in contiguous edits of MS milliseconds.
            ms = movie // 1000
            n, _pieces, piece = how[5:].split(':')
            step = int(piece) * movie // 1000
            edits, shown = [(ms, -1)] * int(n), 0
            while shown < duration:
                length = min(step, duration - shown)
                edits.append((length, media_time + shown * media // movie))
                shown += length
            return replace_entries(data, edits)
        if how.startswith('many:'):
            ms = movie // 1000
            n, _, shown = how[5:].partition(':')
            piece = media_time if shown == 'media' else -1
            return replace_entries(data, [(ms, piece)] * (int(n) - 1) + [(duration, media_time)])
        if how.startswith('swap:'):
            cut = int(how[5:])
            first = cut * movie // 1000
            return replace_entries(data, [(duration - first, media_time + cut * media // 1000),
                                          (first, media_time)])
        cuts = [int(c) for c in how[6:].split(':')]
        edits, shown = [], 0
        for cut in cuts + [None]:
            end = duration if cut is None else cut * movie // 1000
            edits.append((end - shown, media_time + shown * media // movie))
            shown = end
        return replace_entries(data, edits)
    data = bytearray(data)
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
