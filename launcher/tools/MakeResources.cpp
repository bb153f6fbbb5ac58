// Makes the launcher's resources in the resource folder given:
//     make_launcher_resources <folder>
// writes
//   - <folder>/GAME.dib and <folder>/GAME.palette: the title picture "GAME"
//     (228 x 189 pixels, 8 bits; the info header, the colour table and the
//     rows bottom-up, each padded to four bytes) and its palette (256 red,
//     green, blue triples). The picture: a dusk sky over dunes, a sun and the
//     letter K standing on the horizon;
//   - <folder>/ICON.ico: the dialogs' icon, the sun with the letter K, in 32
//     x 32 and 16 x 16 pixels of 32 bits with alpha and their masks;
//   - <folder>/GAME1.wav to GAME3.wav: the music of the three title
//     variants, short tunes of plucked notes (PCM, 22050 Hz, 16 bits,
//     stereo).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 228;
constexpr int kHeight = 189;

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

uint8_t Channel(double v)
{
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Palette: 0-127 sky (deep blue to orange), 128-191 sand (dark to light),
// 192-223 sun (yellow to white), 224 black, 225-255 stone grey.
std::vector<uint8_t> Palette()
{
    std::vector<uint8_t> rgb(768, 0);
    auto set = [&rgb](int i, double r, double g, double b) {
        rgb[3 * i] = Channel(r);
        rgb[3 * i + 1] = Channel(g);
        rgb[3 * i + 2] = Channel(b);
    };
    for (int i = 0; i < 128; ++i) {
        const double t = i / 127.0;
        set(i, 20 + 230 * t, 24 + 120 * t, 80 + 10 * t);
    }
    for (int i = 0; i < 64; ++i) {
        const double t = i / 63.0;
        set(128 + i, 90 + 150 * t, 60 + 130 * t, 30 + 90 * t);
    }
    for (int i = 0; i < 32; ++i) {
        const double t = i / 31.0;
        set(192 + i, 255, 200 + 55 * t, 80 + 175 * t);
    }
    set(224, 0, 0, 0);
    for (int i = 225; i < 256; ++i)
        set(i, 40 + 3 * (i - 225), 38 + 3 * (i - 225), 44 + 3 * (i - 225));
    return rgb;
}

// True inside the letter K standing at (x0, y0) with height h.
bool InLetter(int x, int y, int x0, int y0, int h)
{
    const int stroke = h / 6;
    if (y < y0 || y >= y0 + h || x < x0)
        return false;
    if (x < x0 + stroke)
        return true;
    const int mid = y0 + h / 2;
    const int d = y < mid ? mid - y : y - mid;
    const int armX = x0 + stroke + d * 3 / 4;
    return x >= armX && x < armX + stroke;
}

uint8_t Pixel(int x, int y)
{
    const double horizon = 120 + 10 * std::sin(x / 30.0);
    if (InLetter(x, y, 36, 70, 60))
        return static_cast<uint8_t>(225 + (y - 70) / 3);
    const double sx = x - 160.0, sy = y - 96.0;
    const double sun = std::sqrt(sx * sx + sy * sy);
    if (y < horizon && sun < 22)
        return static_cast<uint8_t>(192 + std::lround(31 * (1 - sun / 22)));
    if (y < horizon)
        return static_cast<uint8_t>(std::lround(127.0 * y / horizon));
    const double dune = std::sin(x / 17.0 + y / 9.0) * 8;
    const double t = (y - horizon) / (kHeight - horizon);
    return static_cast<uint8_t>(128 +
                                std::lround(std::fmin(63.0, std::fmax(0.0, 63 * (1 - t) + dune))));
}

// The icon of `size` x `size` pixels (0xAARRGGBB, rows top down): a sun disc
// from yellow at its heart to orange at its rim with the letter K in dark
// stone, transparent around the disc and soft at its edge.
std::vector<uint32_t> IconPixels(int size)
{
    std::vector<uint32_t> pixels;
    const double centre = size / 2.0;
    const double radius = size / 2.0 - 0.5;
    const int letterHeight = size * 5 / 8;
    const int letterTop = (size - letterHeight) / 2;
    const int letterLeft = size * 5 / 16;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double coverage = std::fmin(1.0, std::fmax(0.0, radius - d + 0.5));
            double r = 255, g = 230 - 120 * d / radius, b = 90 - 80 * d / radius;
            if (InLetter(x, y, letterLeft, letterTop, letterHeight)) {
                r = 60;
                g = 52;
                b = 70;
            }
            const uint32_t a = Channel(255 * coverage);
            pixels.push_back(a == 0 ? 0u
                                    : a << 24 | uint32_t{Channel(r)} << 16 |
                                          uint32_t{Channel(g)} << 8 | Channel(b));
        }
    }
    return pixels;
}

// An icon file of the sizes given: the directory, then each image as an
// info header with the doubled height, the 32-bit rows bottom-up and the
// mask rows bottom-up (a set bit where the pixel is fully transparent).
std::vector<uint8_t> IconFile(const std::vector<int>& sizes)
{
    std::vector<std::vector<uint8_t>> images;
    for (const int size : sizes) {
        const std::vector<uint32_t> pixels = IconPixels(size);
        const int maskStride = (size + 31) / 32 * 4;
        std::vector<uint8_t> image;
        Put32(image, 40);
        Put32(image, static_cast<uint32_t>(size));
        Put32(image, static_cast<uint32_t>(2 * size));
        Put16(image, 1);
        Put16(image, 32);
        Put32(image, 0);
        Put32(image, static_cast<uint32_t>(size * size * 4 + size * maskStride));
        for (int i = 0; i < 4; ++i)
            Put32(image, 0);
        for (int y = size - 1; y >= 0; --y)
            for (int x = 0; x < size; ++x)
                Put32(image, pixels[static_cast<std::size_t>(y * size + x)]);
        for (int y = size - 1; y >= 0; --y) {
            std::vector<uint8_t> row(static_cast<std::size_t>(maskStride), 0);
            for (int x = 0; x < size; ++x)
                if (pixels[static_cast<std::size_t>(y * size + x)] >> 24 == 0)
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            image.insert(image.end(), row.begin(), row.end());
        }
        images.push_back(std::move(image));
    }
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<uint16_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::vector<uint8_t>& image : images)
        file.insert(file.end(), image.begin(), image.end());
    return file;
}

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A tune as a wave file (PCM, 22050 Hz, 16 bits, stereo): each note (a MIDI
// number) lasts `beat` seconds and rings on, plucked: a tone with its octave
// and fifth above, fading fast; the notes move from left to right.
std::vector<uint8_t> TuneFile(const std::vector<int>& notes, double beat)
{
    const double ring = 3 * beat;
    const std::size_t frames = static_cast<std::size_t>(
        std::lround((beat * static_cast<double>(notes.size()) + ring) * kRate));
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const double frequency = 440.0 * std::pow(2.0, (notes[n] - 69) / 12.0);
        const double pan = notes.size() > 1 ? static_cast<double>(n) / (notes.size() - 1) : 0.5;
        const std::size_t start = static_cast<std::size_t>(std::lround(beat * n * kRate));
        const std::size_t length = static_cast<std::size_t>(std::lround(ring * kRate));
        for (std::size_t i = 0; i < length && start + i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double attack = std::fmin(1.0, t / 0.005);
            const double envelope = attack * std::exp(-t * 4.0 / beat);
            const double w = 2 * kPi * frequency * t;
            const double v =
                envelope * (std::sin(w) + 0.35 * std::sin(2 * w) + 0.15 * std::sin(3 * w));
            left[start + i] += v * (1.0 - 0.6 * pan);
            right[start + i] += v * (0.4 + 0.6 * pan);
        }
    }
    std::vector<uint8_t> file;
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 4);
    auto tag = [&file](const char* id) { file.insert(file.end(), id, id + 4); };
    tag("RIFF");
    Put32(file, 36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, 2);
    Put32(file, kRate);
    Put32(file, kRate * 4);
    Put16(file, 4);
    Put16(file, 16);
    tag("data");
    Put32(file, dataBytes);
    // The fade at the very end keeps the last sample from clicking.
    for (std::size_t i = 0; i < frames; ++i) {
        const double fade = std::fmin(1.0, static_cast<double>(frames - i) / (0.02 * kRate));
        for (const double v : {left[i], right[i]}) {
            const long sample =
                std::lround(std::fmax(-1.0, std::fmin(1.0, 0.5 * v * fade)) * 32767);
            Put16(file, static_cast<uint16_t>(static_cast<int16_t>(sample)));
        }
    }
    return file;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_launcher_resources <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> dib;
    const int stride = (kWidth + 3) & ~3;
    Put32(dib, 40);
    Put32(dib, kWidth);
    Put32(dib, kHeight);
    Put16(dib, 1);
    Put16(dib, 8);
    Put32(dib, 0);
    Put32(dib, static_cast<uint32_t>(stride * kHeight));
    for (int i = 0; i < 4; ++i)
        Put32(dib, 0);
    for (int i = 0; i < 256; ++i) {
        dib.push_back(palette[3 * i + 2]);
        dib.push_back(palette[3 * i + 1]);
        dib.push_back(palette[3 * i]);
        dib.push_back(0);
    }
    for (int row = kHeight - 1; row >= 0; --row) {
        for (int x = 0; x < kWidth; ++x)
            dib.push_back(Pixel(x, row));
        for (int x = kWidth; x < stride; ++x)
            dib.push_back(0);
    }
    // The three variants' tunes: a rising call, a falling answer and a
    // dance in the desert's scale.
    const std::vector<int> tunes[3] = {
        {57, 60, 64, 69, 64, 72},
        {76, 72, 69, 67, 64, 69},
        {62, 63, 66, 67, 69, 70, 74},
    };
    bool written = WriteFile(folder + "/GAME.dib", dib) &&
                   WriteFile(folder + "/GAME.palette", palette) &&
                   WriteFile(folder + "/ICON.ico", IconFile({32, 16}));
    for (int i = 0; i < 3 && written; ++i)
        written = WriteFile(folder + "/GAME" + std::to_string(i + 1) + ".wav",
                            TuneFile(tunes[i], i == 2 ? 0.16 : 0.2));
    if (!written) {
        std::fprintf(stderr, "make_launcher_resources: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
