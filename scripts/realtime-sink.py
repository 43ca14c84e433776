#!/usr/bin/env python3
"""Consumes a WAV stream on standard input at the rate of a sound card and writes
it to the file named. The rig's null ALSA device takes sound as fast as it is
written, which makes a player run ahead and fill the gaps with silence; a sink
that plays in real time, as a card does, throttles it through the full pipe.
What the writer has not delivered when it is due is lost, as on a card that
runs on.

    realtime-sink.py OUT.wav
"""
import os
import select
import struct
import sys
import time


def main():
    out = open(sys.argv[1], 'wb')
    header = b''
    while len(header) < 44:
        chunk = os.read(0, 44 - len(header))
        if not chunk:
            return
        header += chunk
    out.write(header)
    out.flush()
    byte_rate = struct.unpack('<I', header[28:32])[0] or 192000
    block = struct.unpack('<H', header[32:34])[0] or 4
    start = time.monotonic()
    consumed = 0
    while True:
        due = int((time.monotonic() - start) * byte_rate) // block * block
        while consumed < due and select.select([0], [], [], 0)[0]:
            chunk = os.read(0, due - consumed)
            if not chunk:
                return
            out.write(chunk)
            consumed += len(chunk)
        out.flush()
        consumed = due
        time.sleep(0.002)


if __name__ == '__main__':
    main()
