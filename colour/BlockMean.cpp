/*
 * Averages the colours of an odd n × n square centred on a pixel block, leaving out any pixel that
 * lies off the block or outside 0 to 0xFFFFFF. The square's bounds are clipped to the block and
 * the channel sums are kept in 64 bits; each mean is rounded by roundedMean.
 */
#include "BlockMean.h"

#include <cstddef>
#include <cstdint>

namespace BlockMean {

namespace {

    // The channel sum over count pixels, rounded to nearest with a half going up. The sum is
    // never negative, so integer division is floor.
    int roundedMean(std::int64_t sum, std::int64_t count)
    {
        // count is at least 1 here. Sum 5 over 2 pixels gives (10 + 2) / 4 = 3, so 2.5 goes up.
        return static_cast<int>((2 * sum + count) / (2 * count));
    }

} // namespace

std::optional<Module1::Colour> meanColour(std::span<const Module1::Colour> pixels, int width, int n)
{
    if (n < 1 || n % 2 == 0 || width < 1 || pixels.empty()
        || pixels.size() % std::size_t(width) != 0)
        return std::nullopt;
    const auto columns = static_cast<std::int64_t>(width);
    const auto rows = static_cast<std::int64_t>(pixels.size()) / columns;
    // With an even width of 4, the centre is column 1, the left of the two middle columns.
    const std::int64_t centreColumn = (columns - 1) / 2;
    const std::int64_t centreRow = (rows - 1) / 2;
    const std::int64_t reach = n / 2;

    std::int64_t red = 0, green = 0, blue = 0, count = 0;
    // The square may run past the block. With n = 3 and 2 rows, centreRow is 0 and row -1 is
    // skipped.
    for (std::int64_t row = centreRow - reach; row <= centreRow + reach; ++row) {
        if (row < 0 || row >= rows)
            continue;
        for (std::int64_t column = centreColumn - reach; column <= centreColumn + reach; ++column) {
            if (column < 0 || column >= columns)
                continue;
            const Module1::Colour pixel = pixels[std::size_t(row * columns + column)];
            if (pixel < 0 || pixel > 0xFFFFFF)
                continue;
            int r = 0, g = 0, b = 0;
            Module1::ColToRGB(pixel, r, g, b);
            red += r;
            green += g;
            blue += b;
            ++count;
        }
    }
    // Every pixel in the square was skipped.
    if (count == 0)
        return std::nullopt;
    return Module1::packChannels(
        roundedMean(red, count), roundedMean(green, count), roundedMean(blue, count));
}

} // namespace BlockMean
