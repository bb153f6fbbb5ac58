"""Writes the image files the launcher's image tests compare against, with
Pillow: 8-bit BMP files, one-plane PCX files (palette pictures) and
three-plane PCX files (RGB pictures) of widths 5, 8 and 228, and for each
its pixels ("<file>.pixels": palette indices, or red, green, blue triples,
rows top down) and, for palette pictures, its palette ("<file>.palette", 768
bytes); "manifest.txt" lists them, one a line: file, mode, width, height.
Besides, icon files of one image each (32 bits with alpha, 8 bits) and wave
files of Python's wave module (8-bit mono, 16-bit stereo), each with its
pixels as red, green, blue, alpha or its samples ("<file>.raw"); the lines of
"resources.txt" list them: "icon", file, width, height, 0 or "wave", file,
rate, channels, bits.

    make_images.py <folder>
"""
import os
import sys
import wave

from PIL import Image


def palette():
    return bytes((i * 7 + c * 85) % 256 for i in range(256) for c in range(3))


def indexed(width, height):
    image = Image.new("P", (width, height))
    image.putpalette(palette())
    image.putdata([(x * 3 + y * 11) % 256 for y in range(height) for x in range(width)])
    return image


def rgb(width, height):
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 9) % 256, (y * 13) % 256, (x * y) % 256)
                   for y in range(height) for x in range(width)])
    return image


def main(folder):
    os.makedirs(folder, exist_ok=True)
    lines = []
    for width in (5, 8, 228):
        height = 3 if width < 100 else 189
        for name, image, fmt in (
            (f"p{width}.bmp", indexed(width, height), "BMP"),
            (f"p{width}.pcx", indexed(width, height), "PCX"),
            (f"rgb{width}.PCX", rgb(width, height), "PCX"),
        ):
            path = os.path.join(folder, name)
            image.save(path, fmt)
            with open(path + ".pixels", "wb") as out:
                if image.mode == "P":
                    out.write(bytes(image.getdata()))
                else:
                    out.write(bytes(c for pixel in image.getdata() for c in pixel))
            if image.mode == "P":
                with open(path + ".palette", "wb") as out:
                    out.write(bytes(image.getpalette()[:768]))
            lines.append(f"{name} {image.mode} {width} {height}\n")
    with open(os.path.join(folder, "manifest.txt"), "w") as out:
        out.writelines(lines)
    write_resources(folder)


def write_resources(folder):
    lines = []
    translucent = Image.new("RGBA", (16, 16))
    translucent.putdata([(x * 16, y * 16, 200, (x * 17 + y * 3) % 256)
                         for y in range(16) for x in range(16)])
    opaque = indexed(13, 7)
    for name, image in (("alpha.ico", translucent), ("indexed.ico", opaque)):
        path = os.path.join(folder, name)
        image.save(path, "ICO", bitmap_format="bmp", sizes=[image.size])
        with open(path + ".raw", "wb") as out:
            out.write(bytes(c for p in image.convert("RGBA").getdata() for c in p))
        lines.append(f"icon {name} {image.size[0]} {image.size[1]} 0\n")
    for name, rate, channels, width in (("mono8.wav", 11025, 1, 1),
                                        ("stereo16.wav", 22050, 2, 2)):
        samples = bytes((i * 37) % 256 for i in range(channels * width * 301))
        path = os.path.join(folder, name)
        with wave.open(path, "wb") as out:
            out.setnchannels(channels)
            out.setsampwidth(width)
            out.setframerate(rate)
            out.writeframes(samples)
        with open(path + ".raw", "wb") as out:
            out.write(samples)
        lines.append(f"wave {name} {rate} {channels} {width * 8}\n")
    with open(os.path.join(folder, "resources.txt"), "w") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main(sys.argv[1])
