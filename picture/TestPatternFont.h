// A small 5 x 7 bitmap font for the texts of the stand-in board's picture.
// Upper-case letters, digits and a few signs; lower case is drawn as upper case.
#pragma once
#include <cstdint>

namespace picture {

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
constexpr int GlyphAdvance = 6;  // one blank column between characters
constexpr int GlyphLineHeight = 9;

// Rows of the glyph, top first; bit 4 is the leftmost column. Null when the
// font has no glyph for c (it is then drawn as a hollow box).
const uint8_t* FindGlyph(char c);

}  // namespace picture
