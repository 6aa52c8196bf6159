/*
 * Checks the store that keeps recovery copies of a font in the user's state folder, so that work
 * outlives the program that wrote it. Copies for one font folder share a key and are told apart by
 * slot: the first has no suffix, later ones -2, -3 and so on. A lock on the file beside a copy
 * says that a running program owns the slot; a copy without one is an orphan, which another
 * program can take and then adopt, discard or leave. Most tests use a file system in memory, where
 * faults and races can be staged, and the last one uses the real disk and its locks.
 */
#include "frontend/recovery_store.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "font/font_image.hpp"
#include "host/memory_file_system.hpp"
#include "host/posix_file_system.hpp"
#include "support/host_folder.hpp"
#include "support/pattern_bytes.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;

const fs::path kState = "/home/me/.local/state/kaldir";
const fs::path kFonts = "/home/me/fonts";
// FNV-1a of "/home/me/fonts", worked out apart from the program.
const std::string kFontsKey = "fonts-4da8fdfd1e614c51";

// The same image in two forms, as the store deals in bytes and the memory host in strings. A file
// of any other size would not pass as a font.
std::vector<uint8_t> Font(uint8_t fill) { return std::vector<uint8_t>(kFontImageSize, fill); }
std::string FontText(uint8_t fill) { return std::string(kFontImageSize, static_cast<char>(fill)); }

TEST(RecoveryStoreTest, TheFolderIsTheXdgStateHomesOrTheHomesLocalState) {
  struct Case {
    const char* XdgStateHome;
    const char* Home;
    std::optional<fs::path> Expected;
  };
  // XDG_STATE_HOME counts only if it is an absolute path; unset, empty or relative, it gives way
  // to .local/state under HOME. HOME must be absolute as well, or there is no folder at all.
  const Case cases[] = {
      {"/x/state", "/home/me", fs::path("/x/state/kaldir")},
      {nullptr, "/home/me", fs::path("/home/me/.local/state/kaldir")},
      {"", "/home/me", fs::path("/home/me/.local/state/kaldir")},
      {"relative/state", "/home/me", fs::path("/home/me/.local/state/kaldir")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
      {nullptr, "me", std::nullopt},
      {"/x/state", nullptr, fs::path("/x/state/kaldir")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.XdgStateHome ? c.XdgStateHome : "(unset)") + ", " +
                 (c.Home ? c.Home : "(unset)"));
    EXPECT_EQ(RecoveryFolderOf(c.XdgStateHome, c.Home), c.Expected);
  }
}

TEST(RecoveryStoreTest, ACopyIsNamedForItsFolderAndAHashOfItsWholePath) {
  EXPECT_EQ(RecoveryKey(kFonts), kFontsKey);
  // The root has no last name, so a fixed word takes its place.
  EXPECT_EQ(RecoveryKey("/"), "root-af63a24c860189fe");
  struct Case {
    fs::path Folder;
    std::string NamePart;
  };
  // Spaces, dots and the like become underscores, byte by byte: å is two bytes in UTF-8 and gives
  // two. The name part is cut at 32 characters, so 40 letters leave 32.
  const Case cases[] = {
      {"/home/me/my fonts!", "my_fonts_-"},
      {"/home/me/bl\xC3\xA5", "bl__-"},
      {"/home/me/.fonts", "_fonts-"},
      {"/home/me/" + std::string(40, 'a'), std::string(32, 'a') + "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder.string());
    const std::string key = RecoveryKey(c.Folder);
    // Drops the 16 hex digits of the hash and keeps the name with its hyphen.
    EXPECT_EQ(key.substr(0, key.size() - 16), c.NamePart);
  }
  // The same last name in two places keeps apart.
  EXPECT_NE(RecoveryKey("/a/fonts"), RecoveryKey("/b/fonts"));
}

class RecoveryStoreMemoryTest : public ::testing::Test {
 protected:
  // Only the font folder exists at first, so whatever appears under .local was made by the store.
  RecoveryStoreMemoryTest() { host.AddFolder("/home/me/fonts"); }

  // The suffix picks the slot: none is slot 1 and "-2" is slot 2.
  fs::path Copy(const std::string& suffix = "") const {
    return kState / (kFontsKey + suffix + ".fnt");
  }
  fs::path Lock(const std::string& suffix = "") const {
    return kState / (kFontsKey + suffix + ".lock");
  }

  MemoryFileSystem host;
};

TEST_F(RecoveryStoreMemoryTest, TheFirstCopyMakesThePrivateFolderAndTheSlotGoesWithTheStore) {
  {
    // The inner block ends the store's life before the folder is looked at again.
    RecoveryStore store(host, kState, kFonts);
    EXPECT_FALSE(store.OwnCopy());
    EXPECT_FALSE(host.Info("/home/me/.local"));  // nothing is made before a copy is
    ASSERT_TRUE(store.Write(Font(0x11)));
    EXPECT_EQ(store.OwnCopy(), Copy());
    EXPECT_EQ(host.FileBytes(Copy()), FontText(0x11));
    for (const fs::path& folder :
         {fs::path("/home/me/.local"), fs::path("/home/me/.local/state"), kState}) {
      SCOPED_TRACE(folder.string());
      ASSERT_TRUE(host.Info(folder));
      EXPECT_EQ(host.Info(folder)->Mode, 0700u);
    }
    EXPECT_TRUE(host.Info(Lock()));
    ASSERT_TRUE(store.Write(Font(0x22)));
    EXPECT_EQ(host.FileBytes(Copy()), FontText(0x22));
    ASSERT_TRUE(store.Remove());
    EXPECT_FALSE(host.Info(Copy()));
    ASSERT_TRUE(store.Remove());  // nothing to remove
    // Leaves a copy behind for the checks after the block.
    ASSERT_TRUE(store.Write(Font(0x33)));
  }
  // The copy outlives its program; the lock file does not.
  EXPECT_EQ(host.Names(kState), (std::vector<std::string>{kFontsKey + ".fnt"}));
  // A descriptor left open could keep a lock alive and the slot taken.
  EXPECT_EQ(host.OpenDescriptors(), 0u);
}

TEST_F(RecoveryStoreMemoryTest, TwoProgramsInOneFolderWriteTwoCopiesAndNeitherTakesTheOthers) {
  RecoveryStore first(host, kState, kFonts);
  RecoveryStore second(host, kState, kFonts);
  ASSERT_TRUE(first.Write(Font(1)));
  // Slot 1 is locked by the first store, so the second moves on to slot 2.
  ASSERT_TRUE(second.Write(Font(2)));
  EXPECT_EQ(first.OwnCopy(), Copy());
  EXPECT_EQ(second.OwnCopy(), Copy("-2"));
  EXPECT_EQ(host.FileBytes(Copy()), FontText(1));
  EXPECT_EQ(host.FileBytes(Copy("-2")), FontText(2));
  // The number is the slot to search after, so 0 searches from the first. Neither store is offered
  // the other's copy, nor its own.
  EXPECT_FALSE(first.TakeNextOrphan(0));
  EXPECT_FALSE(second.TakeNextOrphan(0));
  {
    RecoveryStore third(host, kState, kFonts);
    EXPECT_FALSE(third.TakeNextOrphan(0));
    // List shows owned copies too, marked as such, where TakeNextOrphan passes them over.
    const std::vector<RecoveryStore::Listed> listed = third.List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].Owned && listed[1].Owned);
  }

  // Once the first has gone, its copy is one nobody owns: the second may take it.
  first.LetGo();
  std::optional<RecoveryStore::Found> found = second.TakeNextOrphan(0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Path, Copy());
  EXPECT_EQ(found->Font, Font(1));
  EXPECT_EQ(found->Held.Number(), 1);
  // While it is held, a third program does not see it either.
  RecoveryStore third(host, kState, kFonts);
  // The lock on slot 1 lives in found, which is why found must still be in scope here.
  EXPECT_FALSE(third.TakeNextOrphan(0));
}

TEST_F(RecoveryStoreMemoryTest, CopiesNobodyOwnsAreFoundInSlotOrderAndRestoredKeptOrDiscarded) {
  // Copies without lock files are what programs leave when they have gone.
  host.AddFile(Copy(), FontText(1));
  host.AddFile(Copy("-2"), "too short");  // not a font: passed over and left alone
  host.AddFile(Copy("-3"), FontText(3));
  host.AddFile(Copy("-10"), FontText(10));
  host.AddFile(kState / (kFontsKey + "-03.fnt"), FontText(4));       // not a slot's name
  host.AddFile(kState / "other-4da8fdfd1e614c51.fnt", FontText(5));  // another folder's
  RecoveryStore store(host, kState, kFonts);

  std::optional<RecoveryStore::Found> first = store.TakeNextOrphan(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Held.Number(), 1);
  // Passing the last slot number continues the search behind it. Slots go by number and not by the
  // text of their names, in which -10 would come before -3.
  std::optional<RecoveryStore::Found> third = store.TakeNextOrphan(first->Held.Number());
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Held.Number(), 3);
  EXPECT_EQ(third->Font, Font(3));
  std::optional<RecoveryStore::Found> tenth = store.TakeNextOrphan(third->Held.Number());
  ASSERT_TRUE(tenth);
  EXPECT_EQ(tenth->Held.Number(), 10);
  EXPECT_FALSE(store.TakeNextOrphan(10));

  // Takes the copy away together with its lock file, while the reset below gives up only the lock.
  ASSERT_TRUE(store.Discard(std::move(*first)));
  EXPECT_FALSE(host.Info(Copy()));
  tenth.reset();  // kept for later: it stays as it was
  // Slot 3 becomes the store's own, so the next Write replaces that copy instead of opening a new
  // slot.
  store.Adopt(std::move(*third));
  EXPECT_EQ(store.OwnCopy(), Copy("-3"));
  ASSERT_TRUE(store.Write(Font(0x33)));
  EXPECT_EQ(host.FileBytes(Copy("-3")), FontText(0x33));
  EXPECT_EQ(host.FileBytes(Copy("-10")), FontText(10));
  EXPECT_EQ(host.FileBytes(Copy("-2")), "too short");
  EXPECT_FALSE(host.Info(Lock()) || host.Info(Lock("-10")));
  EXPECT_TRUE(host.Info(Lock("-3")));
}

// A free lock is not enough to write in a slot. Slot 1 has a copy that nobody owns and that may
// still be wanted, so the new copy goes to slot 2.
TEST_F(RecoveryStoreMemoryTest, ANewProgramNeverWritesOverACopyItDoesNotOwn) {
  host.AddFile(Copy(), FontText(1));
  RecoveryStore store(host, kState, kFonts);
  ASSERT_TRUE(store.Write(Font(2)));
  EXPECT_EQ(store.OwnCopy(), Copy("-2"));
  EXPECT_EQ(host.FileBytes(Copy()), FontText(1));
}

TEST_F(RecoveryStoreMemoryTest, ALockFileRemovedWhileItIsOpenedIsOpenedAgain) {
  // The program that held slot 1 lets it go just as this one opens its lock file: the lock is
  // then on a file without a name, and a third program could take the name anew.
  host.AddFolder(kState);
  host.AddFile(Lock(), "");
  bool removed = false;
  // Runs just before the lock is taken, when the file is already open. The flag limits the removal
  // to one time, or each new attempt would lose its file again.
  host.BeforeCall = [&](HostCall call, const fs::path& path) {
    if (call == HostCall::Lock && path == Lock() && !removed) {
      removed = true;
      host.Remove(Lock());
    }
  };
  RecoveryStore store(host, kState, kFonts);
  ASSERT_TRUE(store.Write(Font(7)));
  EXPECT_TRUE(removed);
  EXPECT_EQ(store.OwnCopy(), Copy());
  // The lock held is the one the name leads to: another program finds the slot owned, also
  // while it holds no copy.
  host.BeforeCall = nullptr;
  ASSERT_TRUE(store.Remove());
  RecoveryStore other(host, kState, kFonts);
  // Slot 1 has no copy at this point, so only its lock can send the other store to slot 2.
  ASSERT_TRUE(other.Write(Font(8)));
  EXPECT_EQ(other.OwnCopy(), Copy("-2"));
}

TEST_F(RecoveryStoreMemoryTest, ALockHeldFromOutsideMakesTheSlotAnothersAndAHostWithoutLocksNone) {
  host.AddFile(Copy(), FontText(1));
  host.AddFile(Lock(), "");
  host.LockFromOutside(Lock(), HostLock::Exclusive);
  {
    RecoveryStore store(host, kState, kFonts);
    EXPECT_FALSE(store.TakeNextOrphan(0));
    ASSERT_EQ(store.List().size(), 1u);
    EXPECT_TRUE(store.List()[0].Owned);
  }
  // Where locks are not kept at all, a copy is taken as one nobody owns.
  host.Fail(HostFault(HostCall::Lock, EINVAL));
  // The outside lock is still there, but the lock call now fails with EINVAL instead of finding
  // it. The store must tell the two apart, or copies could never be recovered on such a host.
  RecoveryStore store(host, kState, kFonts);
  std::optional<RecoveryStore::Found> found = store.TakeNextOrphan(0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Font, Font(1));
}

TEST_F(RecoveryStoreMemoryTest, AFailedWriteLeavesTheLastCopyWhole) {
  RecoveryStore store(host, kState, kFonts);
  ASSERT_TRUE(store.Write(Font(1)));
  struct Case {
    const char* Name;
    HostFault Fault;
  };
  // The faults strike different steps of one write: filling the replacement, syncing it, renaming
  // it over the copy, and opening it in the first place. The old copy has to survive them all.
  const Case cases[] = {
      {"a full disk", HostFault(HostCall::Write, ENOSPC)},
      {"the sync", HostFault(HostCall::Sync, EIO)},
      {"the rename", HostFault(HostCall::Rename, EIO)},
      {"no replacement", HostFault(HostCall::Open, EMFILE, ".tmp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    host.UnnamedFiles = false;
    host.Fail(c.Fault);
    EXPECT_FALSE(store.Write(Font(2)));
    host.ClearFaults();
    EXPECT_EQ(host.FileBytes(Copy()), FontText(1));
    // No half-written replacement may stay in the folder, and the slot remains locked after the
    // failure.
    EXPECT_EQ(host.Names(kState),
              (std::vector<std::string>{kFontsKey + ".fnt", kFontsKey + ".lock"}));
  }
  // A folder that cannot be made: no copy, and nothing left behind.
  RecoveryStore elsewhere(host, "/locked/kaldir", kFonts);
  // Mode 0500 lets the owner read and enter the folder but not make anything in it, hence EACCES.
  host.AddFolder("/locked", 0500);
  const HostStatus refused = elsewhere.Write(Font(3));
  EXPECT_EQ(refused.Code(), EACCES);
  EXPECT_FALSE(elsewhere.OwnCopy());
}

// Both stores live in one process, so this needs locks that belong to the open file and not to the
// process, which could otherwise lock the same file twice.
TEST(RecoveryStoreDiskTest, TwoProgramsOnTheRealDiskKeepTheirCopiesApart) {
  testing::HostFolder folder;
  PosixFileSystem host;
  const fs::path state = folder.Path / "state" / "kaldir";
  const fs::path fonts = folder.Path;
  // An optional lets the test end the first store midway with reset(), as if its program had gone.
  std::optional<RecoveryStore> first(std::in_place, host, state, fonts);
  RecoveryStore second(host, state, fonts);
  ASSERT_TRUE(first->Write(testing::PatternBytes(kFontImageSize, 1)));
  ASSERT_TRUE(second.Write(testing::PatternBytes(kFontImageSize, 2)));
  ASSERT_NE(first->OwnCopy(), second.OwnCopy());
  EXPECT_EQ(testing::ReadHostBytes(*first->OwnCopy()), testing::PatternBytes(kFontImageSize, 1));
  // The mask leaves out the set-id and sticky bits, so just the owner's rights and nobody else's
  // are compared.
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::all, fs::perms::owner_all);
  // The advisory lock of the first keeps the second off its copy until it has gone.
  EXPECT_FALSE(second.TakeNextOrphan(0));
  // Kept aside, as the store cannot be asked once it is gone.
  const fs::path firstCopy = *first->OwnCopy();
  first.reset();
  std::optional<RecoveryStore::Found> found = second.TakeNextOrphan(0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Path, firstCopy);
  EXPECT_EQ(found->Font, testing::PatternBytes(kFontImageSize, 1));
}

}  // namespace
}  // namespace kaldir
