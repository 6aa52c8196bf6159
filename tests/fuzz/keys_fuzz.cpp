// Key streams into the whole editor, headless: the input is the stream of key codes the
// program reads, a 0 being followed by an extended key's scan code. The run starts on a fresh
// sandbox drive and ends when the input is used up (or on Esc in the main loop), with every
// invariant of the editor harness checked at every key.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "support/editor_harness.hpp"

namespace kaldir::fuzz {
namespace {

// At most this many keys and full-font views per input, so that one input runs in a few
// milliseconds. A view and the main screen it returns to cost as much as a few hundred other
// keys, and one view per input shows whether it draws beyond the screen and comes back to the
// main loop. Likewise at most two loads and saves, each of which clears the glyph views and is
// checked against the whole sandbox; the file-name and font-file targets go deeper there. A V,
// L or S beyond these becomes an ignored key.
constexpr std::size_t kMaxKeys = 4000;
constexpr int kMaxFullViews = 1;
constexpr int kMaxFileCommands = 2;

class ByteFeed final : public KeyFeed {
 public:
  ByteFeed(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::optional<KeyPress> Next(Context context) override {
    if (next_ >= size_ || keys_ >= kMaxKeys) return std::nullopt;
    ++keys_;
    KeyPress key{data_[next_++], 0};
    if (key.Character == 0 && next_ < size_) key.Scan = data_[next_++];
    if (context == Context::Main && IsLetter(key.Character, 'V') && ++fullViews_ > kMaxFullViews) {
      key.Character = 'x';
    }
    if (context == Context::Main &&
        (IsLetter(key.Character, 'L') || IsLetter(key.Character, 'S')) &&
        ++fileCommands_ > kMaxFileCommands) {
      key.Character = 'x';
    }
    return key;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::size_t keys_ = 0;
  int fullViews_ = 0;
  int fileCommands_ = 0;
};

}  // namespace
}  // namespace kaldir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir::fuzz;
  // One sandbox in memory and one machine for every input, which resumes each run from its
  // first key; the sandbox is put back after each.
  static Sandbox sandbox(Sandbox::kInMemory);
  static StartedMachine machine(sandbox, StartedMachine::Start::Resumed);
  ByteFeed feed(data, size);
  CheckedRun run(sandbox, feed, &machine, PlaneLooks::Sampled);
  run.Run();
  sandbox.Restore(run.FinalTree());
  return 0;
}
