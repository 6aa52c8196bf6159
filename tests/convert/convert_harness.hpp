#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/font_cells.hpp"
#include "convert/font_tool.hpp"
#include "font/font_image.hpp"
#include "host/posix_file_system.hpp"
#include "support/host_folder.hpp"
#include "support/pattern_bytes.hpp"
#include "support/process_runner.hpp"

namespace kaldir::testing {

using ToolRun = ProgramRun;

// Runs kaldir-font inside the test process on `host`'s files, with `input` as its standard
// input.
inline ToolRun RunTool(HostFileSystem& host, const std::vector<std::string>& args,
                       const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.ExitCode = RunFontTool(args, ToolContext{host, in, out, err, std::nullopt});
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

// The same on the real files.
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "") {
  PosixFileSystem host;
  return RunTool(host, args, input);
}

// A test that needs a third-party tool skips without it, except in CI, where it fails.
#define KALDIR_REQUIRE(available, what)                                     \
  do {                                                                      \
    if (!(available)) {                                                     \
      if (::kaldir::testing::InCi()) FAIL() << what << " is missing in CI"; \
      GTEST_SKIP() << what << " is not installed";                          \
    }                                                                       \
  } while (false)

// A font image whose glyphs hold every kind of bit pattern, undrawn bits included.
inline std::vector<uint8_t> PatternFont(uint8_t seed = 3) {
  return PatternBytes(kFontImageSize, seed);
}

inline ConstFontImageBytes ImageOf(const std::vector<uint8_t>& bytes) {
  return ConstFontImageBytes(bytes.data(), kFontImageSize);
}

inline std::string TextOf(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> BytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Compares the drawn pixels of one font of two images; the first difference, if any.
inline ::testing::AssertionResult SamePixels(const std::vector<uint8_t>& expected,
                                             const std::vector<uint8_t>& actual, FontKind kind) {
  const CellShape shape = ShapeOf(kind);
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < shape.Height; ++y) {
      for (int x = 0; x < shape.Width; ++x) {
        const auto c = static_cast<uint8_t>(code);
        const bool want = CellInk(ImageOf(expected), kind, c, x, y);
        if (CellInk(ImageOf(actual), kind, c, x, y) != want) {
          return ::testing::AssertionFailure()
                 << KindName(kind) << " code " << code << " pixel (" << x << ", " << y
                 << ") should be " << (want ? "ink" : "blank");
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kaldir::testing
