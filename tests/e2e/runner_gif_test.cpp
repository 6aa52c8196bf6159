// The runner's animated pictures: record: and stop around keys give a GIF whose frames, drawn
// one over the other as a viewer does, are the screens the runner dumps at the same key waits.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

// A GIF as a viewer shows it: each frame's whole picture and how long it stands.
struct Animation {
  std::vector<std::vector<uint8_t>> Pictures;
  std::vector<int> Delays;  // hundredths of a second
  std::vector<int> Areas;   // the pixels each frame's own rectangle covers
  bool Loops = false;
  bool Read = false;
};

Animation ReadAnimation(const std::filesystem::path& path) {
  Animation animation;
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) return animation;
  if (DGifSlurp(gif) == GIF_OK && gif->SWidth == kFrameWidth && gif->SHeight == kFrameHeight) {
    animation.Read = true;
    std::vector<uint8_t> canvas(kFramePixels, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& desc = image.ImageDesc;
      for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
          canvas[static_cast<std::size_t>(desc.Top + y) * kFrameWidth + desc.Left + x] =
              image.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
        }
      }
      animation.Pictures.push_back(canvas);
      animation.Areas.push_back(desc.Width * desc.Height);
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      animation.Delays.push_back(control.DelayTime);
      EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
      for (int e = 0; e < image.ExtensionBlockCount; ++e) {
        const ExtensionBlock& block = image.ExtensionBlocks[e];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
          animation.Loops = true;
        }
      }
    }
  }
  DGifCloseFile(gif, &code);
  return animation;
}

TEST_F(RunnerTest, ARecordingsFramesAreTheScreensAtTheKeyWaitsBetweenRecordAndStop) {
  // F1 changes nothing, so its wait lengthens the frame before it; with browse mode off, Left
  // and Right bring back the screen of two waits before; Down comes after the stop.
  const RunResult run = RunRunnerInProcess(
      Args("record:@/s.gif dump:@/0.bin Right dump:@/1.bin Right dump:@/2.bin F1 key:b "
           "dump:@/3.bin Left Right dump:@/5.bin stop Down dump:@/6.bin Esc"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const Animation animation = ReadAnimation(Root.Path / "s.gif");
  ASSERT_TRUE(animation.Read);
  EXPECT_TRUE(animation.Loops);
  ASSERT_EQ(animation.Pictures.size(), 6u);
  EXPECT_EQ(animation.Pictures[0], ReadDump("0.bin"));
  EXPECT_EQ(animation.Pictures[1], ReadDump("1.bin"));
  EXPECT_EQ(animation.Pictures[2], ReadDump("2.bin"));
  EXPECT_EQ(animation.Pictures[3], ReadDump("3.bin"));
  EXPECT_NE(animation.Pictures[4], ReadDump("3.bin"));
  EXPECT_EQ(animation.Pictures[5], ReadDump("5.bin"));
  EXPECT_EQ(ReadDump("5.bin"), ReadDump("3.bin"));
  EXPECT_NE(animation.Pictures[5], ReadDump("6.bin"));
  EXPECT_EQ(animation.Delays, (std::vector<int>{10, 10, 20, 10, 10, 10 + 150}));
  // The first frame is whole; the others hold only the rectangle that changed, with browse
  // mode off (frames 4 and 5) not much more than the two table cells and the code.
  EXPECT_EQ(animation.Areas[0], kFrameWidth * kFrameHeight);
  for (std::size_t i = 1; i < animation.Areas.size(); ++i) {
    EXPECT_LT(animation.Areas[i], kFrameWidth * kFrameHeight / (i >= 4 ? 4 : 1)) << "frame " << i;
  }
}

TEST_F(RunnerTest, ARecordingRunsToTheEndOfTheProgramWithoutAStopAndAfterItShowsTheLastScreen) {
  const RunResult run =
      RunRunnerInProcess(Args("Right record:@/a.gif Down dump:@/a.bin Esc record:@/b.gif"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const Animation a = ReadAnimation(Root.Path / "a.gif");
  ASSERT_EQ(a.Pictures.size(), 2u);
  EXPECT_EQ(a.Pictures[1], ReadDump("a.bin"));
  // Started after the program ended: one frame of the last graphics screen.
  const Animation b = ReadAnimation(Root.Path / "b.gif");
  ASSERT_EQ(b.Pictures.size(), 1u);
  EXPECT_EQ(b.Pictures[0], ReadDump("a.bin"));
  EXPECT_EQ(b.Delays, (std::vector<int>{10 + 150}));
}

// A file size limit stands in for a full disk: the run ends with exit code 4 and one message.
TEST_F(RunnerTest, ARecordingThatCannotBeWrittenEndsTheRunWithExitFour) {
  std::vector<std::string> script = {"record:@/x.gif"};
  for (int i = 0; i < 40; ++i) script.push_back(i % 2 ? "Right" : "key:b");
  std::string text;
  for (const std::string& item : script) text += item + "\n";
  const std::vector<std::string> args = Args(text + "Esc");

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  limit.rlim_cur = 9000;  // the first frame, whole, takes more
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const RunResult run = RunRunnerInProcess(args);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_NE(run.Err.find("test.keys:"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("cannot write " + (Root.Path / "x.gif").string() + ": File too large"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

}  // namespace
}  // namespace kaldir::testing
