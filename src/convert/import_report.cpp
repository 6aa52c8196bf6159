#include "convert/import_report.hpp"

#include <algorithm>

#include "convert/glyph_text.hpp"

namespace kaldir {

namespace {

// Codes a line of the report names before it only counts the rest.
constexpr std::size_t kNamesShown = 40;

std::string Count(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Rows(int rows) { return Count(rows, "row", "rows"); }

std::string RowRange(int fewest, int most) {
  if (fewest == most) return Rows(most);
  return std::to_string(fewest) + "\u2013" + std::to_string(most) + " rows";
}

std::string Names(const std::vector<uint8_t>& codes) {
  std::string names;
  for (std::size_t k = 0; k < codes.size() && k < kNamesShown; ++k) {
    if (k > 0) names += ' ';
    names += GlyphLabel(codes[k]);
  }
  if (codes.size() > kNamesShown) {
    names += " \u2026 and " + std::to_string(codes.size() - kNamesShown) + " more";
  }
  return names;
}

// "12 moved down 1–3 rows to keep their ink in the cell: Å É Ö".
std::string MovedLine(const ImportSummary& summary, bool down) {
  std::vector<uint8_t> codes;
  int fewest = 0;
  int most = 0;
  for (const PlacedGlyph& glyph : summary.Changed) {
    if (glyph.MovedRows == 0 || (glyph.MovedRows > 0) != down) continue;
    const int rows = std::abs(glyph.MovedRows);
    fewest = codes.empty() ? rows : std::min(fewest, rows);
    most = std::max(most, rows);
    codes.push_back(glyph.Code);
  }
  if (codes.empty()) return "";
  return std::to_string(codes.size()) + " moved " + (down ? "down " : "up ") +
         RowRange(fewest, most) + (codes.size() == 1 ? " to keep its" : " to keep their") +
         " ink in the cell: " + Names(codes) + "\n";
}

// "3 cropped to the cell: Å (2 rows), W (1 column)".
std::string CroppedLine(const ImportSummary& summary) {
  std::string names;
  int count = 0;
  for (const PlacedGlyph& glyph : summary.Changed) {
    if (glyph.CutRows == 0 && glyph.CutColumns == 0) continue;
    ++count;
    if (static_cast<std::size_t>(count) > kNamesShown) continue;
    std::string cut;
    if (glyph.CutRows > 0) cut = Rows(glyph.CutRows);
    if (glyph.CutColumns > 0) {
      cut += (cut.empty() ? "" : ", ") + Count(glyph.CutColumns, "column", "columns");
    }
    names += (names.empty() ? "" : ", ") + GlyphLabel(glyph.Code) + " (" + cut + ")";
  }
  if (count == 0) return "";
  if (static_cast<std::size_t>(count) > kNamesShown) {
    names += ", \u2026 and " + std::to_string(count - static_cast<int>(kNamesShown)) + " more";
  }
  return std::to_string(count) + " cropped to the cell: " + names + "\n";
}

std::string CharacterLines(const SourceFont& source, const ImportSummary& summary) {
  std::string lines;
  std::string skipped;
  if (summary.AtControlCodes > 0) {
    skipped = summary.AtControlCodes == 1
                  ? "1 glyph at a control code skipped"
                  : std::to_string(summary.AtControlCodes) + " glyphs at control codes skipped";
  }
  if (!summary.Kept.empty()) {
    if (!skipped.empty()) skipped += "; ";
    skipped += summary.Kept.size() == 1
                   ? "1 code kept as it was: "
                   : std::to_string(summary.Kept.size()) + " codes kept as they were: ";
    skipped += Names(summary.Kept);
  }
  if (!skipped.empty()) lines += skipped + "\n";
  if (summary.WithoutCode > 0) {
    lines +=
        Count(summary.WithoutCode, "glyph", "glyphs") + " without a code page 865 code left out\n";
  }
  if (summary.ByPosition > 0) {
    lines += std::to_string(summary.ByPosition) + " placed by code position, not by character";
    if (!source.CharacterSet.empty()) {
      lines += " (the source's character set: " + source.CharacterSet + ")";
    }
    lines += "\n";
  }
  return lines;
}

std::string PlacementLines(const ImportReport& report, const SourceFont& source,
                           const ImportOptions& options, const ImportSummary& summary) {
  const bool fit = options.VAlign == VerticalAlign::Fit;
  const int cellRows = ShapeOf(options.Kind).Height;
  std::string lines;
  if (fit && summary.FitStartRows != 0) {
    lines += "fitted from " + Rows(std::abs(summary.FitStartRows)) +
             (summary.FitStartRows < 0 ? " above " : " below ") +
             (source.Ascent ? "the baseline" : "the top") +
             ", which leaves the fewest glyphs to move\n";
  }
  lines += MovedLine(summary, true) + MovedLine(summary, false) + CroppedLine(summary);
  const bool cutRows = std::any_of(summary.Changed.begin(), summary.Changed.end(),
                                   [](const PlacedGlyph& glyph) { return glyph.CutRows > 0; });
  if (fit && summary.Fitted > 0 && report.SourceRows > cellRows) {
    lines += "hint: a source of " + std::to_string(cellRows) +
             " rows or fewer keeps every glyph on one baseline; --valign baseline keeps one "
             "baseline and crops instead\n";
  } else if (!fit && cutRows) {
    lines += "hint: --valign fit moves each glyph as little as keeps its ink in the cell\n";
  }
  return lines;
}

}  // namespace

std::string CodesText(const std::bitset<256>& codes) {
  std::string text;
  for (int code = 0; code < 256; ++code) {
    if (!codes.test(static_cast<std::size_t>(code))) continue;
    int last = code;
    while (last < 255 && codes.test(static_cast<std::size_t>(last + 1))) ++last;
    text += (text.empty() ? "" : ", ") + std::to_string(code);
    if (last > code) {
      text += '-';
      text += std::to_string(last);
    }
    code = last;
  }
  return text;
}

std::string ReportImport(const ImportReport& report, const SourceFont& source,
                         const ImportOptions& options, const ImportSummary& summary) {
  std::string out = "imported " + Count(summary.Placed, "glyph", "glyphs") + " into the " +
                    std::string(KindTitle(options.Kind)) + " font of " + report.FontFile + " (" +
                    report.Format + ", codes " + CodesText(options.Chosen) + ")\n";
  std::string details =
      CharacterLines(source, summary) + PlacementLines(report, source, options, summary);
  // Every line after the first is indented under it.
  std::size_t start = 0;
  while (start < details.size()) {
    const std::size_t end = details.find('\n', start);
    out += "  " + details.substr(start, end + 1 - start);
    start = end + 1;
  }
  return out;
}

}  // namespace kaldir
