// The colour model on its own: reading typed codes, writing a colour's code and mixing two
// colours, measuring contrast and writing the copy forms, in nanoseconds per call.
#include "Contrast.h"
#include "CopyForms.h"
#include "Module1.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// Codes as people type or paste them, in every form the fields accept, with a few short ones.
constexpr std::array<std::string_view, 10> kCodes { "#FF8000", "FF8000", "&HFF8000",
    "RGB(255,128,000)", "#0a8040", "#14FF80", "c0c0c0", "#FF", "&H8040", "RGB(010,128,064)" };

void ColFromText(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        std::int32_t blue = 0;
        std::int32_t green = 0;
        std::int32_t red = 0;
        const bool ok = Module1::ColFromText(kCodes[i], blue, green, red);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(blue);
        benchmark::DoNotOptimize(green);
        benchmark::DoNotOptimize(red);
        i = i + 1 == kCodes.size() ? 0 : i + 1;
    }
}
BENCHMARK(ColFromText);

void colourCode(benchmark::State& state)
{
    Module1::Colour value = 0x40800A;
    for (auto _ : state) {
        auto code = Module1::colourCode(value);
        benchmark::DoNotOptimize(code);
        value = (value + 0x010307) & 0xFFFFFF;
    }
}
BENCHMARK(colourCode);

void ColMix(benchmark::State& state)
{
    Module1::Colour a = 0x40800A;
    Module1::Colour b = 0xFF8000;
    for (auto _ : state) {
        const Module1::Colour c = Module1::ColMix(a, b);
        benchmark::DoNotOptimize(c);
        a = (a + 0x010307) & 0xFFFFFF;
        b = (b + 0x070301) & 0xFFFFFF;
    }
}
BENCHMARK(ColMix);

// Both measures of a pair as the window shows them: the ratio and its levels, and Lc each way.
void contrast(benchmark::State& state)
{
    Module1::Colour a = 0x40800A;
    Module1::Colour b = 0xF0E0D0;
    for (auto _ : state) {
        const double ratio = Contrast::contrastRatio(a, b);
        const Contrast::WcagLevels levels = Contrast::wcagLevels(ratio);
        const double aOnB = Contrast::apcaContrast(a, b);
        const double bOnA = Contrast::apcaContrast(b, a);
        benchmark::DoNotOptimize(levels);
        benchmark::DoNotOptimize(aOnB);
        benchmark::DoNotOptimize(bOnA);
        a = (a + 0x010307) & 0xFFFFFF;
        b = (b + 0x070301) & 0xFFFFFF;
    }
}
BENCHMARK(contrast);

void contrastTexts(benchmark::State& state)
{
    double ratio = 1.0;
    double lc = -108.0;
    for (auto _ : state) {
        auto ratioText = Contrast::ratioText(ratio);
        auto lcText = Contrast::lcText(lc);
        benchmark::DoNotOptimize(ratioText);
        benchmark::DoNotOptimize(lcText);
        ratio = ratio >= 21.0 ? 1.0 : ratio + 0.0137;
        lc = lc >= 108.0 ? -108.0 : lc + 0.173;
    }
}
BENCHMARK(contrastTexts);

// One copy form over changing colours; hsl() searches for a triple that reads back.
void copyText(benchmark::State& state)
{
    const auto form = static_cast<CopyForms::Form>(state.range(0));
    Module1::Colour value = 0x40800A;
    for (auto _ : state) {
        auto text = CopyForms::copyText(value, form);
        benchmark::DoNotOptimize(text);
        value = (value + 0x010307) & 0xFFFFFF;
    }
}
BENCHMARK(copyText)->DenseRange(0, int(CopyForms::kForms.size()) - 1);

} // namespace

BENCHMARK_MAIN();
