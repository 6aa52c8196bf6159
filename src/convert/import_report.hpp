#pragma once

#include <bitset>
#include <string>

#include "convert/source_font.hpp"

namespace kaldir {

// What the report of an import names besides the placement: the font file, the source's
// format, and the rows of the source's cell.
struct ImportReport {
  std::string FontFile;
  std::string Format;
  int SourceRows = 0;
};

// The report of an import, a line for each thing worth saying: how many glyphs went where;
// the glyphs at control codes skipped and the codes kept as they were; glyphs without a code;
// glyphs placed by position; where a fit started, every glyph it moved and by how many rows;
// every glyph cropped; and a hint at what keeps one baseline or the ink.
std::string ReportImport(const ImportReport& report, const SourceFont& source,
                         const ImportOptions& options, const ImportSummary& summary);

// "0-255", "65-90, 197": the chosen codes as ranges.
std::string CodesText(const std::bitset<256>& codes);

}  // namespace kaldir
