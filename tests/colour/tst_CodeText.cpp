// The text of a code field as the code reader sees it (one byte a character) and as a selection
// counts it.
#include "CodeText.h"
#include "Module1.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

using namespace std::string_literals;

namespace {

struct Latin1Case {
    const char* name;
    std::string utf8;
    std::string bytes;
};

class Latin1Test : public testing::TestWithParam<Latin1Case> { };

TEST_P(Latin1Test, GivesOneByteACharacter)
{
    const Latin1Case& c = GetParam();
    EXPECT_EQ(CodeText::latin1(c.utf8), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(CodeText, Latin1Test,
    testing::Values(Latin1Case { "EmptyTextStaysEmpty", "", "" },
        Latin1Case { "AsciiIsKeptAsItIs", "RGB(255,128,000)", "RGB(255,128,000)" },
        Latin1Case { "TwoByteLatin1LettersBecomeTheirByte", "\xC3\xA9\xC2\xA0#", "\xE9\xA0#"s },
        Latin1Case { "ACharacterBeyondLatin1IsOneQuestionMark",
            "#\xE2\x82\xAC"
            "FF",
            "#?FF" },
        Latin1Case { "FullWidthDigitsKeepTheirPlacesAsQuestionMarks",
            "#\xEF\xBC\x91\xEF\xBC\x92"
            "3456",
            "#??3456" },
        Latin1Case { "ACharacterBeyondSixteenBitsIsTwoQuestionMarks",
            "#\xF0\x9F\x98\x80"
            "12",
            "#??12" },
        Latin1Case { "AnEmbeddedNulIsKept",
            "#\0"
            "12"s,
            "#\0"
            "12"s }),
    rowName<Latin1Case>);

struct CountCase {
    const char* name;
    std::string utf8;
    int characters;
};

class CharacterCountTest : public testing::TestWithParam<CountCase> { };

TEST_P(CharacterCountTest, CountsCharactersNotBytes)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(CodeText::characterCount(c.utf8), c.characters);
}

INSTANTIATE_TEST_SUITE_P(CodeText, CharacterCountTest,
    testing::Values(CountCase { "EmptyTextHasNone", "", 0 },
        CountCase { "AColourCodeHasSeven", "#FF8000", 7 },
        CountCase { "ALatin1LetterIsOne", "\xC3\xA9", 1 },
        CountCase { "ThreeByteCharactersAreOneEach", "\xE6\xB0\x97\xE3\x81\xAB", 2 },
        CountCase { "MixedTextCountsEachOnce",
            "A\xC3\xA9\xE2\x82\xAC"
            "B",
            4 }),
    rowName<CountCase>);

// What the two are for: a code typed in full-width digits is not read as the digits, and the
// RGB( form's fixed fields still stand where the user typed them.
TEST(CodeText, ACodeWithACharacterBeyondLatin1IsNotReadAsDigits)
{
    std::int32_t red = -1;
    std::int32_t green = -1;
    std::int32_t blue = -1;
    EXPECT_FALSE(Module1::ColFromText(CodeText::latin1("RGB(\xEF\xBC\x91"
                                                       "00,200,050)"),
        blue, green, red));
    EXPECT_EQ(green, 200);
    EXPECT_EQ(blue, 50);
}

} // namespace
