#!/usr/bin/env python3
"""Walks an AVI 2.0 file as the stand-in AVI Mux writes it and checks that its
parts, headers and indexes agree with the chunks on disk. Prints one summary line
per part and per stream; exits 1 with the first disagreement found.

    avi_layout.py FILE [--part-limit BYTES]
"""
import struct
import sys


def fail(msg):
    print("avi_layout: " + msg, file=sys.stderr)
    sys.exit(1)


def main():
    path = sys.argv[1]
    limit = 1 << 30
    if len(sys.argv) > 3 and sys.argv[2] == "--part-limit":
        limit = int(sys.argv[3])
    f = open(path, "rb")
    f.seek(0, 2)
    size = f.tell()

    def read(off, n):
        f.seek(off)
        b = f.read(n)
        if len(b) != n:
            fail("short read at %d" % off)
        return b

    def fourcc(off):
        return read(off, 4).decode("latin-1")

    def u32(off):
        return struct.unpack("<I", read(off, 4))[0]

    # Top level: RIFF 'AVI ' then RIFF 'AVIX' parts, back to back to the end.
    parts, off = [], 0
    while off < size:
        if fourcc(off) != "RIFF":
            fail("no RIFF at %d" % off)
        psize, ptype = u32(off + 4), fourcc(off + 8)
        if psize == 0:
            fail("part at %d still has its placeholder size" % off)
        if psize + 8 >= limit:
            fail("part at %d is %d bytes, not under %d" % (off, psize + 8, limit))
        parts.append((off, psize, ptype))
        off += 8 + psize + (psize & 1)
    if off != size:
        fail("parts end at %d, the file at %d" % (off, size))
    if parts[0][2] != "AVI " or any(p[2] != "AVIX" for p in parts[1:]):
        fail("part types %s" % [p[2] for p in parts])

    # Chunks of every movi list; idx1 and the hdrl of the first part.
    chunks = {}          # data offset -> (id, size)
    ix = {}              # offset -> chunk id of ix##
    hdrl = idx1 = movi0 = None
    for (poff, psize, _) in parts:
        o, end = poff + 12, poff + 8 + psize
        while o < end:
            cid, csize = fourcc(o), u32(o + 4)
            if cid == "LIST":
                ltype = fourcc(o + 8)
                if ltype == "hdrl":
                    hdrl = (o + 12, o + 8 + csize)
                elif ltype == "movi":
                    if csize == 0:
                        fail("movi list at %d still has its placeholder size" % o)
                    if poff == 0:
                        movi0 = o + 8
                    m, mend = o + 12, o + 8 + csize
                    while m < mend:
                        mid, msize = fourcc(m), u32(m + 4)
                        if mid.startswith("ix"):
                            ix[m] = mid
                        else:
                            chunks[m + 8] = (mid, msize)
                        m += 8 + msize + (msize & 1)
                    if m != mend:
                        fail("movi list at %d overruns its size" % o)
            elif cid == "idx1":
                if poff != 0:
                    fail("idx1 outside the first part")
                idx1 = (o + 8, csize)
            o += 8 + csize + (csize & 1)

    if hdrl is None:
        fail("no hdrl")
    # hdrl: avih, one strl per stream (strh, strf, indx), odml/dmlh.
    streams, dmlh_frames, avih_frames = [], None, None
    o, end = hdrl
    while o < end:
        cid, csize = fourcc(o), u32(o + 4)
        if cid == "avih":
            avih_frames = u32(o + 8 + 16)
        elif cid == "LIST" and fourcc(o + 8) == "strl":
            s = {}
            so, send = o + 12, o + 8 + csize
            while so < send:
                sid, ssize = fourcc(so), u32(so + 4)
                if sid == "strh":
                    s["type"] = fourcc(so + 8)
                    s["length"] = u32(so + 8 + 32)
                    s["samplesize"] = u32(so + 8 + 44)
                elif sid == "indx":
                    longs, _, itype, used = struct.unpack("<HBBI", read(so + 8, 8))
                    s["chunkid"] = fourcc(so + 16)
                    s["super"] = [struct.unpack("<QII", read(so + 8 + 24 + 16 * i, 16)) for i in range(used)]
                so += 8 + ssize + (ssize & 1)
            streams.append(s)
        elif cid == "LIST" and fourcc(o + 8) == "odml":
            dmlh_frames = u32(o + 12 + 8)
        o += 8 + csize + (csize & 1)

    # Every super index entry names an ix## chunk whose entries name chunks of the stream.
    indexed = set()
    for n, s in enumerate(streams):
        count, units = 0, 0
        for (qoff, qsize, duration) in s["super"]:
            if ix.get(qoff) != "ix%02d" % n:
                fail("stream %d: super index entry at %d names no ix%02d" % (n, qoff, n))
            cid, used, base = fourcc(qoff + 16), u32(qoff + 12), struct.unpack("<Q", read(qoff + 20, 8))[0]
            if cid != s["chunkid"] or qsize != 8 + 24 + 8 * used:
                fail("stream %d: ix chunk at %d disagrees with its entry" % (n, qoff))
            got = 0
            for i in range(used):
                doff, dsize = struct.unpack("<II", read(qoff + 32 + 8 * i, 8))
                data = base + doff
                if chunks.get(data, (None, None))[0] != cid or chunks[data][1] != dsize & 0x7FFFFFFF:
                    fail("stream %d: index entry %d of ix at %d points at no chunk of its own" % (n, i, qoff))
                indexed.add(data)
                got += 1 if s["samplesize"] == 0 else (dsize & 0x7FFFFFFF) // s["samplesize"]
            if got != duration:
                fail("stream %d: ix at %d covers %d units, its entry says %d" % (n, qoff, got, duration))
            count += used
            units += got
        if s["length"] != units:
            fail("stream %d: strh length %d, index %d" % (n, s["length"], units))
        s["chunks"] = count
        print("stream %d %s chunks %d length %d index-chunks %d" % (n, s["type"], count, units, len(s["super"])))
    if len(indexed) != len(chunks):
        fail("%d chunks on disk, %d indexed" % (len(chunks), len(indexed)))

    video = [s for s in streams if s["type"] == "vids"]
    frames = video[0]["chunks"] if video else 0
    if dmlh_frames != frames:
        fail("dmlh frames %d, index %d" % (dmlh_frames, frames))

    # idx1 lists the first part's chunks, offsets from its 'movi' fourcc.
    if idx1 is None:
        fail("no idx1")
    first = [d for d in chunks if d < parts[0][1] + 8]
    ioff, isize = idx1
    if isize != 16 * len(first):
        fail("idx1 has %d entries, the first part %d chunks" % (isize // 16, len(first)))
    v_first = 0
    for i in range(len(first)):
        cid, flags, coff, csize = struct.unpack("<4sIII", read(ioff + 16 * i, 16))
        data = movi0 + coff + 8
        if chunks.get(data) != (cid.decode("latin-1"), csize):
            fail("idx1 entry %d points at no matching chunk" % i)
        if video and cid.decode("latin-1") == video[0]["chunkid"]:
            v_first += 1
    if avih_frames != v_first:
        fail("avih frames %d, first part %d" % (avih_frames, v_first))
    for (poff, psize, ptype) in parts:
        print("part %s at %d size %d" % (ptype.strip(), poff, psize + 8))


main()
