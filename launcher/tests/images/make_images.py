"""Writes the image files the launcher's image tests compare against, with
Pillow: 8-bit BMP files, one-plane PCX files (palette pictures) and
three-plane PCX files (RGB pictures) of widths 5, 8 and 228, and for each
its pixels ("<file>.pixels": palette indices, or red, green, blue triples,
rows top down) and, for palette pictures, its palette ("<file>.palette", 768
bytes); "manifest.txt" lists them, one a line: file, mode, width, height.

    make_images.py <folder>
"""
import os
import sys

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


if __name__ == "__main__":
    main(sys.argv[1])
