// make_icons OUTPUT_FOLDER: writes the executable's picture resources, built from PicturePixels:
// quorvel.ico (the window's and the program's icon), dropper.ico (the droppers' picture) and
// dropper.cur (the pointer while a dropper is dragged, its hot spot on the arrow's tip).
//
// Runs on the build machine. Each file holds the picture at 32, 48 and 64 pixels, enlarged pixel
// by pixel, so the system finds one at 100 %, 150 % and 200 % without smoothing it. Layout of an
// .ico or .cur (all little-endian): a 6-byte header (0, type 1 icon or 2 cursor, count), one
// 16-byte entry per picture (width, height, 0, 0, planes or hot spot x, bit count or hot spot y,
// byte count, offset), then each picture as a BITMAPINFOHEADER of twice its height, its 32-bit
// BGRA rows bottom up, and a 1-bit mask (set where transparent), rows padded to 4 bytes.
#include "PicturePixels.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8 & 0xFF));
}

void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The picture at size x size, each of its pixels enlarged to the nearest whole pixels.
Bytes bitmap(const pictures::Pixels& pixels, int size)
{
    const auto at = [&](int x, int y) {
        return pixels[std::size_t(
            y * pictures::kSize / size * pictures::kSize + x * pictures::kSize / size)];
    };
    const int maskStride = (size + 31) / 32 * 4;
    Bytes out;
    put32(out, 40);
    put32(out, std::uint32_t(size));
    put32(out, std::uint32_t(2 * size));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, std::uint32_t(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x)
            put32(out, at(x, y));
    }
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(std::size_t(maskStride), 0);
        for (int x = 0; x < size; ++x) {
            if ((at(x, y) >> 24) == 0)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool write(const std::filesystem::path& file, const pictures::Pixels& pixels, bool cursor)
{
    constexpr int kSizes[] = { 32, 48, 64 };
    constexpr int kCount = int(std::size(kSizes));
    std::vector<Bytes> images;
    for (const int size : kSizes)
        images.push_back(bitmap(pixels, size));
    Bytes out;
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, kCount);
    std::uint32_t offset = 6 + 16 * kCount;
    for (int i = 0; i < kCount; ++i) {
        const int size = kSizes[i];
        out.push_back(std::uint8_t(size));
        out.push_back(std::uint8_t(size));
        out.push_back(0);
        out.push_back(0);
        if (cursor) {
            put16(out, unsigned(pictures::kDropperHotSpotX * size / pictures::kSize));
            put16(out, unsigned(pictures::kDropperHotSpotY * size / pictures::kSize));
        } else {
            put16(out, 1);
            put16(out, 32);
        }
        put32(out, std::uint32_t(images[std::size_t(i)].size()));
        put32(out, offset);
        offset += std::uint32_t(images[std::size_t(i)].size());
    }
    for (const Bytes& image : images)
        out.insert(out.end(), image.begin(), image.end());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    stream.close();
    if (!stream) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const bool written = write(folder / "quorvel.ico", pictures::icon(), false)
        && write(folder / "dropper.ico", pictures::dropper(), false)
        && write(folder / "dropper.cur", pictures::dropper(), true);
    return written ? 0 : 1;
}
