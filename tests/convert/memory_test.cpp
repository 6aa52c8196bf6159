// The converter's memory is bounded by what it keeps, not by its input: the peak resident size
// of kaldir-font, measured by getrusage for the child, stays within 64 MB of its idle size
// whatever it is given.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::WriteHostFile;

namespace fs = std::filesystem;

constexpr long kAllowedKilobytes = 64 * 1024;

struct Measured {
  int ExitCode = -1;
  long PeakKilobytes = 0;
  std::string Err;
};

// Runs kaldir-font to its end; its exit code and the peak resident size the kernel reports.
Measured Measure(const std::vector<std::string>& args, const fs::path& scratch) {
  std::vector<std::string> argv = {KALDIR_FONT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path in = scratch / "in";
  WriteHostFile(in, std::vector<uint8_t>{});
  // A sanitized build keeps freed memory back to catch its use; that is no memory the program
  // holds, so the measure turns it off.
  const char* asan = std::getenv("ASAN_OPTIONS");
  testing::ProgramOptions options;
  options.Environment = testing::EnvironmentWith(
      "ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0");
  const pid_t pid = testing::StartProgram(argv, in, scratch / "out", scratch / "err", options);
  Measured measured;
  if (pid < 0) return measured;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return measured;
  measured.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  measured.PeakKilobytes = usage.ru_maxrss;
  measured.Err = testing::TextOf(testing::ReadHostBytes(scratch / "err"));
  return measured;
}

// `total` bytes made by `chunk` (called with the offset), gzip-compressed as they are made.
std::vector<uint8_t> GzipStream(std::size_t total,
                                const std::function<std::string(std::size_t)>& chunk) {
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> packed;
  std::array<uint8_t, 1 << 16> buffer{};
  std::size_t done = 0;
  while (true) {
    std::string piece = done < total ? chunk(done) : std::string();
    done += piece.size();
    stream.next_in = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_in = static_cast<uInt>(piece.size());
    const int flush = done >= total ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = buffer.size();
      status = deflate(&stream, flush);
      packed.insert(packed.end(), buffer.data(),
                    buffer.data() + (buffer.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH && status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return packed;
}

std::string Little32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

std::string Big32(uint32_t value) {
  std::string bytes;
  for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  return Big32(static_cast<uint32_t>(data.size())) + body + Big32(crc);
}

// Writes the inputs. It runs in a child of its own: a child started from this process begins
// with this process's peak as its own, so this process must stay small.
void WriteInputs(const fs::path& folder) {
  auto path = [&](const std::string& name) { return (folder / name).string(); };
  WriteHostFile(path("font.fnt"), testing::PatternFont());

  // A PSF 2 of 8,191 glyphs of 256 x 256, 67 MB once uncompressed.
  const std::string psfHeader = std::string("\x72\xB5\x4A\x86", 4) + Little32(0) + Little32(32) +
                                Little32(0) + Little32(8191) + Little32(8192) + Little32(256) +
                                Little32(256);
  WriteHostFile(path("huge.psf.gz"), GzipStream(32 + 8191u * 8192, [&](std::size_t at) {
                  return at == 0 ? psfHeader : std::string(1 << 16, '\x55');
                }));
  // 128 MB of nothing in 128 KB.
  WriteHostFile(path("bomb.gz"), GzipStream(std::size_t{1} << 27, [](std::size_t) {
                  return std::string(1 << 20, '\0');
                }));
  // 15 MB of BDF glyphs of 64 x 64 that all claim one character.
  std::string bdf = "STARTFONT 2.1\nFONT x\nSIZE 64 75 75\nFONTBOUNDINGBOX 64 64 0 0\nCHARS 0\n";
  std::string glyph = "STARTCHAR a\nENCODING 65\nBBX 64 64 0 0\nBITMAP\n";
  for (int row = 0; row < 64; ++row) glyph += "FFFFFFFFFFFFFFFF\n";
  glyph += "ENDCHAR\n";
  while (bdf.size() + glyph.size() < (15u << 20)) bdf += glyph;
  bdf += "ENDFONT\n";
  WriteHostFile(path("many.bdf"), testing::BytesOf(bdf));
  bdf.clear();
  // A glyph of 512 x 512.
  WriteHostFile(path("wide.bdf"),
                testing::BytesOf("STARTFONT 2.1\nFONTBOUNDINGBOX 512 512 0 0\nCHARS 1\n"
                                 "STARTCHAR a\nENCODING 65\nBBX 512 512 0 0\nBITMAP\n"));
  // 15 MB of line ends, and 15 MB of yaff glyphs with many labels each.
  WriteHostFile(path("lines.yaff"), std::vector<uint8_t>(15u << 20, '\n'));
  std::string yaff;
  std::string labelled;
  for (int label = 0; label < 2000; ++label) labelled += "u+0041:\n";
  labelled += "    @@@@@@@@\n\n";
  while (yaff.size() + labelled.size() < (15u << 20)) yaff += labelled;
  WriteHostFile(path("labels.yaff"), testing::BytesOf(yaff));
  yaff.clear();
  // A PNG that says it is 60,000 x 60,000 pixels.
  const std::string ihdr = Big32(60000) + Big32(60000) + std::string("\x01\x03\x00\x00\x00", 5);
  WriteHostFile(path("vast.png"),
                testing::BytesOf(std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
                                 PngChunk("PLTE", std::string(6, '\0')) + PngChunk("IEND", "")));
  // The largest sheet there is, and text for a picture far too large.
  if (testing::RunTool(
          {"export", path("font.fnt"), "-o", path("big.png"), "--grid", "--scale", "8"})
          .ExitCode != 0) {
    ADD_FAILURE() << "no sheet";
  }
  WriteHostFile(path("text.txt"), std::vector<uint8_t>(1u << 20, 'A'));
}

TEST(ConverterMemoryTest, NoInputTakesMoreThan64MegabytesAboveTheIdleSize) {
  testing::HostFolder folder;
  auto path = [&](const std::string& name) { return (folder.Path / name).string(); };
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    WriteInputs(folder.Path);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const Measured idle = Measure({"--version"}, folder.Path);
  ASSERT_EQ(idle.ExitCode, 0);
  ASSERT_GT(idle.PeakKilobytes, 0);
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
  };
  const Case cases[] = {
      {{"import", path("font.fnt"), "--from", path("huge.psf.gz")}, 1},
      {{"import", path("font.fnt"), "--from", path("bomb.gz")}, 1},
      {{"import", path("font.fnt"), "--from", path("many.bdf")}, 1},  // CHARS 0 is wrong
      {{"import", path("font.fnt"), "--from", path("wide.bdf")}, 1},
      {{"import", path("font.fnt"), "--from", path("lines.yaff")}, 0},
      {{"import", path("font.fnt"), "--from", path("labels.yaff")}, 0},
      {{"import", path("font.fnt"), "--from", path("vast.png")}, 1},
      {{"import", path("font.fnt"), "--from", path("big.png")}, 0},
      {{"render", path("font.fnt"), "--font", "text", "-o", path("r.png"), "--file",
        path("text.txt")},
       1},
      {{"render", path("font.fnt"), "--font", "header", "--terminal", "--file", path("text.txt")},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[3] + " " + c.Args.back());
    const Measured run = Measure(c.Args, folder.Path);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_LT(run.PeakKilobytes - idle.PeakKilobytes, kAllowedKilobytes)
        << run.PeakKilobytes << " KB against " << idle.PeakKilobytes << " KB idle";
    std::cout << "  " << fs::path(c.Args.back()).filename().string() << ": " << run.PeakKilobytes
              << " KB peak, idle " << idle.PeakKilobytes << " KB\n";
  }
}

}  // namespace
}  // namespace kaldir
