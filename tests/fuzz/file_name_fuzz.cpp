// Typed file names, any bytes from 32 to 255 of any length, through Load and Save on the
// sandbox drive with its folders and files. The input holds the names one after another, each
// ended by a byte below 32 whose lowest bit chooses Load (0) or Save (1); bytes below 32 stand
// for nothing else. The editor harness checks every load and save and that nothing outside the
// sandbox is touched. Browse mode is switched off first, as the enlarged views a load redraws
// in browse mode show nothing these checks look at; the run ends where the keys run out, in
// the main loop.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/editor_harness.hpp"

namespace {

// At most this many loads and saves per input: each clears the glyph views, about a quarter of
// an execution, and two leave room for a save followed by a load of what it wrote.
constexpr int kMaxCommands = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir::fuzz;
  // One sandbox in memory and one machine for every input, which resumes each run from its
  // first key; the sandbox is put back after each.
  static Sandbox sandbox(Sandbox::kInMemory);
  static StartedMachine machine(sandbox, StartedMachine::Start::Resumed);
  ListFeed feed;
  feed.FieldLength = [](Context context) {
    return OfferedNameLength(machine.Current().Ed.State, context);
  };
  feed.Char('b');
  std::vector<uint8_t> name;
  int commands = 0;
  for (std::size_t i = 0; i < size && commands < kMaxCommands; ++i) {
    if (data[i] >= 32) {
      name.push_back(data[i]);
      continue;
    }
    feed.Command((data[i] & 1) != 0 ? 's' : 'l', name);
    name.clear();
    ++commands;
  }
  if (!name.empty() && commands < kMaxCommands) feed.Command('s', name);
  CheckedRun run(sandbox, feed, &machine, PlaneLooks::Sampled);
  run.Run();
  sandbox.Restore(run.FinalTree());
  return 0;
}
