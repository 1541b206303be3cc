// CodeText: the text of a colour code field as the code reader and a selection count it.
//
// A field holds UTF-8; ColFromText reads bytes, one a character, and a selection counts
// characters. No Qt here: plain text in, plain text or a count out.
#pragma once

#include <string>
#include <string_view>

namespace CodeText {

// The code points of UTF-8 text, each as one Latin-1 byte, or '?' for any outside Latin-1 (two
// for one beyond the 16-bit range, as a 16-bit string holds it): the fixed positions of the RGB(
// form count characters, and no field accepts '?'.
std::string latin1(std::string_view utf8);

// The length of UTF-8 text in characters, as a selection counts them.
int characterCount(std::string_view utf8);

} // namespace CodeText
