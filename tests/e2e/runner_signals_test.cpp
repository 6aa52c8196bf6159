// The runner asked to end (SIGTERM, SIGINT, SIGHUP) in the middle of saving: it ends, and no
// temporary file is left in the folder, whenever the signal comes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/host_folder.hpp"

// POSIX leaves the declaration of environ to the program; StartRunner passes it on so that the
// child gets this process's environment.
extern char** environ;

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::FolderEntries;
using testing::HostFolder;
using testing::ReadHostFile;
using testing::WriteHostFile;

// Saves FONT.FNT over and over.
std::string SavingScript(int saves) {
  // The first save types the name straight in; each later one first erases 8 characters, the
  // length of FONT.FNT, so that the names do not run together.
  std::string script = "key:S text:font Enter\n";
  for (int i = 1; i < saves; ++i) {
    script += "key:S";
    for (int erase = 0; erase < 8; ++erase) script += " Backspace";
    script += " text:font Enter\n";
  }
  return script + "Esc\n";
}

// Gives the child's process id, or -1 when it could not be started. The caller must wait for the
// child.
pid_t StartRunner(const fs::path& root, const fs::path& script) {
  const std::vector<std::string> args = {KALDIR_SCRIPT_PATH,
                                         "--drive",
                                         "C=" + root.string(),
                                         "--program",
                                         "C:\\KALDIR.EXE",
                                         "--cwd",
                                         "C:\\",
                                         script.string()};
  // These pointers borrow the strings in args, which must stay alive and unchanged until
  // posix_spawn returns; the null pointer ends the list.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number, and after a failure the value of pid is not to be relied
  // on, so it is set to -1 again.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(RunnerSignalsTest, NoTemporaryFileOutlivesASignal) {
  HostFolder scripts;
  HostFolder drive;
  ASSERT_FALSE(drive.Path.empty());
  const fs::path script = scripts.Path / "saves.keys";
  WriteHostFile(script, SavingScript(3000));
  // A fixed seed gives the same series of delays in each run of the test.
  std::mt19937 random(5);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (int round = 0; round < 25; ++round) {
      SCOPED_TRACE("signal " + std::to_string(signal) + ", round " + std::to_string(round));
      const pid_t runner = StartRunner(drive.Path, script);
      ASSERT_GT(runner, 0);
      // The delay is 2000 to 41999 microseconds, so the signals land at different points of the
      // start and the saving.
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
      kill(runner, signal);
      int status = 0;
      // The folder may be read only once the runner has ended; waiting also collects the child's
      // process entry.
      ASSERT_EQ(waitpid(runner, &status, 0), runner);
      // Death by the signal and an exit of the runner's own are both accepted; only the folder's
      // contents decide.
      EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status)) << status;
      const std::vector<std::string> names = FolderEntries(drive.Path);
      for (const std::string& name : names) {
        EXPECT_EQ(name, "FONT.FNT") << "left behind";
      }
      // An empty folder is allowed, since the signal can come before the first save is done. A
      // FONT.FNT that is there must have its full length.
      if (!names.empty()) {
        EXPECT_EQ(ReadHostFile(drive.Path / "FONT.FNT").size(), 16384u);
      }
      // The next round must start from an empty folder, or it could pass on a file saved in this
      // one.
      for (const std::string& name : names) fs::remove(drive.Path / name);
    }
  }
}

}  // namespace
}  // namespace kaldir
