// Draws the launcher's title picture "GAME" (228 x 189 pixels, 8 bits) and
// its palette "GAME" into the resource folder given:
//     make_title_picture <folder>
// writes <folder>/GAME.dib (the info header, the colour table and the rows
// bottom-up, each padded to four bytes) and <folder>/GAME.palette (256 red,
// green, blue triples). The picture: a dusk sky over dunes, a sun and the
// letter K standing on the horizon.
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
        std::fprintf(stderr, "usage: make_title_picture <folder>\n");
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
    if (!WriteFile(folder + "/GAME.dib", dib) || !WriteFile(folder + "/GAME.palette", palette)) {
        std::fprintf(stderr, "make_title_picture: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
