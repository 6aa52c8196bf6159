// Font files of any size and content through Load, then Save: the load takes the file's first
// 16,384 bytes when it has them and keeps the blank font otherwise (the editor harness checks
// both, and that the screen says which), and leaves the file as it was; after a load that took
// the file, the save writes exactly the font in memory, and the saved file is the font file's
// first record. A file too short to load is not saved: the font saved would be the blank one
// the program starts with, whatever the file holds. The file lies where the load prompt's
// default name finds it, so that the load takes two keys. Browse mode is switched off first: the
// enlarged views a load redraws in browse mode show nothing these checks look at, and cost a fifth
// of an execution. The run ends where the keys run out, in the main loop; the keys target covers
// the way out through Esc.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/editor_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir;
  using namespace kaldir::fuzz;
  // One sandbox in memory and one machine for every input, which resumes each run from its
  // first key; the sandbox is put back after each.
  static Sandbox sandbox(Sandbox::kInMemory);
  static StartedMachine machine(sandbox, StartedMachine::Start::Resumed);
  const fs::path fontFile = sandbox.Drive / "KALDIR" / "ORBALON.FNT";
  sandbox.PutFile(fontFile, std::vector<uint8_t>(data, data + size));

  ListFeed feed;
  feed.FieldLength = [](Context context) {
    return OfferedNameLength(machine.Current().Ed.State, context);
  };
  const auto name = [](const char* text) {
    return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
  };
  feed.Char('b');
  feed.Char('l');
  feed.Char(key::kEnter);
  const bool loads = size >= kFontImageSize;
  if (loads) feed.Command('s', name("o"));
  CheckedRun run(sandbox, feed, &machine, PlaneLooks::Sampled);
  run.Run();

  if (loads && ReadBytes(sandbox.Host(), sandbox.Drive / "KALDIR" / "O.FNT") !=
                   std::vector<uint8_t>(data, data + kFontImageSize)) {
    Breach("the saved file is not the font file's first record");
  }
  if (ReadBytes(sandbox.Host(), fontFile) != std::vector<uint8_t>(data, data + size)) {
    Breach("loading changed the font file");
  }
  sandbox.Restore(run.FinalTree());
  return 0;
}
