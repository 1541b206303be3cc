#include "Contrast.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace Contrast {

namespace {

    // The linear light of each 8-bit sRGB channel value, by the piecewise sRGB curve. WCAG 2.0
    // printed the break as 0.03928 and later versions 0.04045; no 8-bit value lies between them.
    const std::array<double, 256>& linearChannels()
    {
        static const std::array<double, 256> table = [] {
            std::array<double, 256> t {};
            for (std::size_t v = 0; v < t.size(); ++v) {
                const double c = double(v) / 255.0;
                t[v] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            }
            return t;
        }();
        return table;
    }

    // APCA's simple power curve for each 8-bit channel value.
    const std::array<double, 256>& apcaChannels()
    {
        static const std::array<double, 256> table = [] {
            std::array<double, 256> t {};
            for (std::size_t v = 0; v < t.size(); ++v)
                t[v] = std::pow(double(v) / 255.0, 2.4);
            return t;
        }();
        return table;
    }

    // value × scale rounded to the nearest integer from the exact binary value, an exact half
    // going away from zero. The double's 53-bit significand times a scale of at most 100 fits in
    // 64 bits, so nothing is lost to an intermediate product; |value| must be below 2^20.
    long long roundScaled(double value, int scale)
    {
        const bool negative = value < 0;
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(value), &exponent); // 0.5 <= fraction < 1
        const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        const std::uint64_t product = significand * static_cast<std::uint64_t>(scale);
        // |value| × scale = product × 2^(exponent - 53), and exponent <= 20 here.
        const int shift = 53 - exponent;
        long long rounded = 0;
        if (shift < 64) {
            const std::uint64_t whole = product >> shift;
            const std::uint64_t rest = product & ((std::uint64_t(1) << shift) - 1);
            rounded = static_cast<long long>(whole + (rest >= (std::uint64_t(1) << (shift - 1))));
        }
        return negative ? -rounded : rounded;
    }

    // Appends a non-negative integer's decimal digits.
    void appendNumber(std::string& text, long long number, int minimumDigits = 1)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        for (auto n = end - digits; n < minimumDigits; ++n)
            text += '0';
        text.append(digits, end);
    }

    // APCA's published constants, 0.0.98G-4g.
    constexpr double kNormBg = 0.56;
    constexpr double kNormText = 0.57;
    constexpr double kRevText = 0.62;
    constexpr double kRevBg = 0.65;
    constexpr double kBlackThreshold = 0.022;
    constexpr double kBlackClamp = 1.414;
    constexpr double kScaleBoW = 1.14;
    constexpr double kScaleWoB = 1.14;
    constexpr double kLoBoWOffset = 0.027;
    constexpr double kLoWoBOffset = 0.027;
    constexpr double kDeltaYMin = 0.0005;
    constexpr double kLoClip = 0.1;

    // Near black, APCA lifts the luminance softly to model flare on a real screen.
    double softClampBlack(double y)
    {
        return y > kBlackThreshold ? y : y + std::pow(kBlackThreshold - y, kBlackClamp);
    }

} // namespace

double relativeLuminance(Module1::Colour colour)
{
    int red = 0, green = 0, blue = 0;
    Module1::ColToRGB(colour, red, green, blue);
    const auto& linear = linearChannels();
    return 0.2126 * linear[std::size_t(red)] + 0.7152 * linear[std::size_t(green)]
        + 0.0722 * linear[std::size_t(blue)];
}

double contrastRatio(Module1::Colour a, Module1::Colour b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return la >= lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

WcagLevels wcagLevels(double ratio)
{
    return { ratio >= kAaNormalText, ratio >= kAaLargeText, ratio >= kAaaNormalText,
        ratio >= kAaaLargeText, ratio >= kNonText };
}

std::string ratioText(double ratio)
{
    // Written this way round so that NaN takes the lower limit.
    const double shown = !(ratio >= 1.0) ? 1.0 : (ratio > 21.0 ? 21.0 : ratio);
    const long long hundredths = roundScaled(shown, 100);
    std::string text;
    appendNumber(text, hundredths / 100);
    text += '.';
    appendNumber(text, hundredths % 100, 2);
    text += ":1";
    return text;
}

double apcaLuminance(Module1::Colour colour)
{
    int red = 0, green = 0, blue = 0;
    Module1::ColToRGB(colour, red, green, blue);
    const auto& curve = apcaChannels();
    return 0.2126729 * curve[std::size_t(red)] + 0.7151522 * curve[std::size_t(green)]
        + 0.0721750 * curve[std::size_t(blue)];
}

double apcaContrast(Module1::Colour text, Module1::Colour background)
{
    const double textY = softClampBlack(apcaLuminance(text));
    const double backgroundY = softClampBlack(apcaLuminance(background));
    if (std::fabs(backgroundY - textY) < kDeltaYMin)
        return 0.0;
    if (backgroundY > textY) {
        // Dark text on a light background.
        const double sapc
            = (std::pow(backgroundY, kNormBg) - std::pow(textY, kNormText)) * kScaleBoW;
        return sapc < kLoClip ? 0.0 : (sapc - kLoBoWOffset) * 100.0;
    }
    const double sapc = (std::pow(backgroundY, kRevBg) - std::pow(textY, kRevText)) * kScaleWoB;
    return sapc > -kLoClip ? 0.0 : (sapc + kLoWoBOffset) * 100.0;
}

std::string lcText(double lc)
{
    // Lc stays within about ±108; anything wild is written at a bound rather than overflowing.
    const double shown
        = std::isnan(lc) ? 0.0 : (lc > 1000.0 ? 1000.0 : (lc < -1000.0 ? -1000.0 : lc));
    const long long tenths = roundScaled(shown, 10);
    std::string text = "Lc ";
    if (tenths < 0)
        text += '-';
    const long long magnitude = tenths < 0 ? -tenths : tenths;
    appendNumber(text, magnitude / 10);
    text += '.';
    appendNumber(text, magnitude % 10);
    return text;
}

} // namespace Contrast
