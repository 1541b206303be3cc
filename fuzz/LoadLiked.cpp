// Feeds arbitrary bytes to the Liked.Dat reader. Whatever it accepts must encode back to exactly
// the bytes it read (the file's tail aside) and decode again to the same record.
#include "mPlFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto record = mPlFile::decodeLiked(bytes);
    if (!record)
        return 0;

    const auto encoded = mPlFile::encodeLiked(*record);
    if (encoded.size() > size || !std::equal(encoded.begin(), encoded.end(), data))
        std::abort();
    const auto again = mPlFile::decodeLiked(encoded);
    if (!again || !(*again == *record))
        std::abort();
    return 0;
}
