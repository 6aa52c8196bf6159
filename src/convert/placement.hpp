#pragma once

namespace kaldir {

// Where a source cell narrower or wider than the cell stands in it across, and how its rows
// meet the cell's rows down (see PlaceGlyphs).
enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Baseline, Center, Fit };

}  // namespace kaldir
