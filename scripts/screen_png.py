# scripts/run's screenshot without an image tool: Xvfb -fbdir keeps its
# screen in a file in XWD format; this cuts a rectangle out of it and
# writes it as a PNG (to a temporary name, then renamed).
#   screen_png.py XWD-FILE X Y WIDTH HEIGHT PNG
import os
import struct
import sys
import zlib


def header(data):
    # Xvfb writes the header in the machine's byte order; its version is 7.
    for order in (">", "<"):
        fields = struct.unpack(order + "25I", data[:100])
        if fields[1] == 7:
            return fields
    raise SystemExit("%s is not an XWD file" % sys.argv[1])


def shift(mask):
    return (mask & -mask).bit_length() - 1


def main():
    path, x, y, width, height, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    with open(path, "rb") as f:
        data = f.read()
    h = header(data)
    size, screen_w, screen_h, byte_order, bpp, stride = h[0], h[4], h[5], h[7], h[11], h[12]
    masks, ncolors = h[14:17], h[19]
    if bpp != 32:
        raise SystemExit("%s: %d bits per pixel, not 32" % (path, bpp))
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + width, screen_w), min(y + height, screen_h)
    if x1 <= x0 or y1 <= y0:
        raise SystemExit("the window lies outside the screen")
    pixels = size + 12 * ncolors
    word = "<I" if byte_order == 0 else ">I"
    rows = []
    for row in range(y0, y1):
        line = bytearray([0])  # PNG filter type: none
        start = pixels + row * stride
        for (value,) in struct.iter_unpack(word, data[start + 4 * x0:start + 4 * x1]):
            line += bytes((value & m) >> shift(m) for m in masks)
        rows.append(bytes(line))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", x1 - x0, y1 - y0, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    temporary = out + ".tmp"
    with open(temporary, "wb") as f:
        f.write(png)
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
