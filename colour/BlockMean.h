// BlockMean: the averaged pick, the mean colour of the n × n pixels around a block's centre.
//
// The block is given as the magnifier reads it (PixelBlock): colour values row by row from the
// top left, width pixels to a row. Its centre is the pixel at column (width - 1) / 2 and row
// (rows - 1) / 2, the sampled pixel of an odd-sided block. Pixels of the n × n square that fall
// outside the block, or that are not colours (Module1::kInvalidColour where the screen ends, or
// anything outside 0 to 0xFFFFFF), are left out, so the mean at the screen's edge is over the
// pixels that exist. Each channel is the rounded mean of that channel, an exact half going up.
// No toolkit here.
#pragma once

#include "Module1.h"

#include <optional>
#include <span>

namespace BlockMean {

// The mean of the n × n square around the centre: n = 1 is the centre itself, 3 and 5 the
// averaged picks. No colour when n is not odd and positive, when width is not positive or does
// not divide the pixels into whole rows, or when no pixel of the square is a colour.
std::optional<Module1::Colour> meanColour(
    std::span<const Module1::Colour> pixels, int width, int n);

} // namespace BlockMean
