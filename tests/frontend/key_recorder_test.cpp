#include "frontend/key_recorder.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/posix_file_system.hpp"
#include "support/host_folder.hpp"

namespace kaldir {
namespace {

using testing::HostFolder;
using testing::ReadHostFile;
using testing::WriteHostFile;

// Keys from a list, then none.
class ListedKeys final : public KeySource {
 public:
  explicit ListedKeys(std::vector<KeyPress> keys) : keys_(keys.begin(), keys.end()) {}
  std::optional<KeyPress> NextKey() override {
    if (keys_.empty()) return std::nullopt;
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
  }
  int EndOfKeys() override { return 7; }

 private:
  std::deque<KeyPress> keys_;
};

class KeyRecorderTest : public ::testing::Test {
 protected:
  // A recording of `session.keys` in the test's folder; null (and the test failed) if none.
  std::unique_ptr<KeyRecorder> Record(const std::string& heading) {
    HostResult<std::unique_ptr<KeyRecorder>> created =
        KeyRecorder::Create(host_, Path, heading, Console);
    EXPECT_TRUE(created) << created.Error().Reason();
    return created ? std::move(*created) : nullptr;
  }

  PosixFileSystem host_;
  HostFolder Folder;
  const std::filesystem::path Path = Folder.Path / "session.keys";
  MemoryConsole Console;
};

TEST_F(KeyRecorderTest, WritesEachKeyAsItPassesAndNeverReplacesAFile) {
  const std::unique_ptr<KeyRecorder> recorder = Record("# heading\n");
  ASSERT_TRUE(recorder);
  ListedKeys keys({{'e', 0}, {0, scan::kDown}, {' ', 0}, {0x9D, 0}, {0, 0}, {key::kEsc, 0}});
  recorder->From(keys);
  EXPECT_EQ(recorder->NextKey(), (KeyPress{'e', 0}));
  EXPECT_EQ(ReadHostFile(Path), "# heading\nkey:e\n");  // in the file before the next key
  for (int i = 0; i < 5; ++i) recorder->NextKey();
  EXPECT_EQ(recorder->NextKey(), std::nullopt);
  EXPECT_EQ(recorder->EndOfKeys(), 7);
  EXPECT_EQ(ReadHostFile(Path), "# heading\nkey:e\nDown\nSpace\nkey:\xC3\x98\nEsc\n");
  EXPECT_EQ(recorder->KeysWritten(), 5u);
  EXPECT_EQ(Console.Errors, "");

  // A second recording to the same name is refused, and the first is kept.
  const HostResult<std::unique_ptr<KeyRecorder>> again =
      KeyRecorder::Create(host_, Path, "# again\n", Console);
  EXPECT_EQ(again.Code(), EEXIST);
  EXPECT_EQ(again.Error().Message(), "the file exists already; a recording never replaces one");
  EXPECT_EQ(ReadHostFile(Path).rfind("# heading\n", 0), 0u);
  const HostResult<std::unique_ptr<KeyRecorder>> missing =
      KeyRecorder::Create(host_, Folder.Path / "missing" / "x.keys", "", Console);
  EXPECT_EQ(missing.Error().Message(), "No such file or directory");
}

// A file size limit stands in for a full disk: the recording stops with one message and ends
// on its last whole line, and the keys go on passing.
TEST_F(KeyRecorderTest, AWriteThatFailsEndsTheRecordingOnAWholeLine) {
  const std::unique_ptr<KeyRecorder> recorder = Record("# h\n");
  ASSERT_TRUE(recorder);
  std::vector<KeyPress> typed(10, KeyPress{0, scan::kRight});  // "Right\n": 6 bytes each
  ListedKeys keys(typed);
  recorder->From(keys);

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  limit.rlim_cur = 4 + 6 * 3 + 2;  // the heading, three keys and part of a fourth
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int passed = 0;
  while (recorder->NextKey()) ++passed;
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(passed, 10);
  EXPECT_EQ(recorder->KeysWritten(), 3u);
  EXPECT_EQ(ReadHostFile(Path), "# h\nRight\nRight\nRight\n");
  EXPECT_EQ(Console.Errors,
            "kaldir: the recording " + Path.string() + " stops after 3 key(s): File too large\n");
}

}  // namespace
}  // namespace kaldir
