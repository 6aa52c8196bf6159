/*
 * Builds a real folder tree and checks how DOS names resolve to host paths on it, for existing
 * files and for files to be created, how the current drive and directories move, and how host
 * paths turn back into DOS names. The tests are largely tables whose rows pair a name with the DOS
 * code expected, and the resolved host path is compared only when that code is 0. SetUp makes the
 * tree and maps the drives before each fixture test; the last test uses a default-built object on
 * the host's own root instead.
 */
#include "dos/dos_file_system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/host_folder.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::HostFolder;
using testing::WriteHostFile;

// Drive C: shows <base>/drive, which holds three folders whose names differ only in case, a
// few files with national letters and names the PC character set cannot write, and a link to
// a folder outside the drive. Drive D: shows <base>/drive/ddrive.
class DosFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(base_.Path.empty());
    root_ = base_.Path / "drive";
    for (const char* folder : {"FONTS", "Fonts", "fonts", "ddrive/sub"}) {
      fs::create_directories(root_ / folder);
    }
    // The three folders hold a file of the same name, so the host path that comes back tells which
    // folder was chosen.
    for (const char* folder : {"FONTS", "Fonts", "fonts"}) {
      WriteHostFile(root_ / folder / "id.txt", folder);
    }
    // Host names may hold any byte but a slash and NUL, so a lone 0xff, which is not UTF-8, and a
    // backslash are both possible here.
    for (const char* file : {"fonts/my.fnt", "æble.fnt", "søk.fnt", "日本.fnt", "\xff.fnt",
                             "back\\slash.fnt", "ddrive/sub/d.fnt"}) {
      WriteHostFile(root_ / file, "x");
    }
    fs::create_directories(base_.Path / "outside");
    WriteHostFile(base_.Path / "outside" / "secret.txt", "s");
    // On the host, the parent of the link's target is base_, not root_. A ".." after the link
    // therefore tells whether it is taken from the DOS name or from the folder the link leads to.
    fs::create_directory_symlink(base_.Path / "outside", root_ / "link");
    // A default-built object already shows the host root as C:, so the drives are emptied before
    // the test's own are mapped.
    dos_.ClearDrives();
    dos_.MapDrive('C', root_);
    dos_.MapDrive('D', root_ / "ddrive");
  }

  HostFolder base_;
  fs::path root_;
  DosFileSystem dos_;
};

// The codes are those of DOS: 2 for a file not found, 3 for a path not found, 15 for an invalid
// drive.
TEST_F(DosFileSystemTest, ResolvesExistingNamesCaseInsensitivelyExactFirst) {
  struct Case {
    const char* name;
    std::string dosPath;
    uint16_t code;
    const char* hostBelowRoot;
  };
  // Each folder name is settled before the next part is looked at. FoNtS has no exact match, so
  // FONTS wins, as capitals sort before small letters; C:\FONTS\MY.FNT gives 2 although fonts
  // holds the file, since there is no going back to another spelling. The string is split after
  // \x92 because the B and E that follow would be read as hex digits. The name with a NUL passes
  // its length, 17, or the string would end at the valid C:\fonts\my.fnt.
  const Case cases[] = {
      {"exact folder wins over earlier matches", "C:\\fonts\\ID.TXT", 0, "fonts/id.txt"},
      {"exact folder of another spelling", "C:\\Fonts\\id.txt", 0, "Fonts/id.txt"},
      {"first in name order without exact", "C:\\FoNtS\\id.txt", 0, "FONTS/id.txt"},
      {"exact folder lacks the file", "C:\\FONTS\\MY.FNT", 2, ""},
      {"forward slashes, small drive letter", "c:/fonts/my.fnt", 0, "fonts/my.fnt"},
      {"national capital finds small letter",
       "C:\\\x92"
       "BLE.FNT",
       0, "æble.fnt"},
      {"capital slashed o finds small", "C:\\S\x9dK.FNT", 0, "søk.fnt"},
      {"relative to the drive's directory", "fonts\\my.fnt", 0, "fonts/my.fnt"},
      {"dot names", "C:\\.\\fonts\\.\\my.fnt", 0, "fonts/my.fnt"},
      {"dot dot inside the drive", "C:\\Fonts\\..\\fonts\\my.fnt", 0, "fonts/my.fnt"},
      {"link followed inside the drive", "C:\\LINK\\SECRET.TXT", 0, "link/secret.txt"},
      {"dot dot after a link stays in the drive", "C:\\link\\..\\fonts\\my.fnt", 0, "fonts/my.fnt"},
      {"folder itself", "C:\\FONTS\\", 0, "FONTS"},
      {"other drive", "D:\\SUB\\D.FNT", 0, "ddrive/sub/d.fnt"},
      {"missing file", "C:\\fonts\\none.fnt", 2, ""},
      {"host name with no PC form is never typed", "C:\\\xff.fnt", 2, ""},
      {"missing folder", "C:\\none\\my.fnt", 3, ""},
      {"file used as a folder", "C:\\fonts\\my.fnt\\x", 3, ""},
      {"dot dot at the root", "C:\\..\\drive\\fonts\\my.fnt", 3, ""},
      {"dot dot past the root", "C:\\fonts\\..\\..\\outside\\secret.txt", 3, ""},
      {"dot dot through a link past the root", "C:\\link\\..\\..\\outside\\secret.txt", 3, ""},
      {"NUL inside the name", std::string("C:\\fonts\\my.fnt\0x", 17), 3, ""},
      {"unmapped drive", "Q:\\fonts\\my.fnt", 15, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path host;
    EXPECT_EQ(dos_.ResolveExisting(c.dosPath, host), c.code);
    if (c.code == 0) {
      // Compares the paths as written, so a file reached through the link must come back as
      // link/secret.txt and not under the outside folder.
      EXPECT_EQ(host, root_ / c.hostBelowRoot);
    }
  }
}

TEST_F(DosFileSystemTest, ResolvesNamesToCreate) {
  struct Case {
    const char* name;
    std::string dosPath;
    uint16_t code;
    const char* hostBelowRoot;
  };
  const Case cases[] = {
      {"new file keeps the name as given", "C:\\fonts\\New.FNT", 0, "fonts/New.FNT"},
      {"existing file is matched", "C:\\FONTS\\ID.TXT", 0, "FONTS/id.txt"},
      {"folder by name order, then a new file", "c:\\fOnTs\\MY.FNT", 0, "FONTS/MY.FNT"},
      {"new name in PC characters",
       "C:\\S\x9b"
       "P.FNT",
       0, "SøP.FNT"},
      {"a folder name names the folder", "C:\\fonts\\.", 0, "fonts"},
      {"missing folder", "C:\\none\\NEW.FNT", 3, ""},
      {"missing folder with a separator after it", "C:\\none\\", 3, ""},
      {"file used as a folder", "C:\\fonts\\my.fnt\\NEW.FNT", 3, ""},
      {"dot dot at the root", "C:\\..\\NEW.FNT", 3, ""},
      {"empty name", "", 3, ""},
      {"unmapped drive", "R:NEW.FNT", 15, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path host;
    EXPECT_EQ(dos_.ResolveForCreate(c.dosPath, host), c.code);
    if (c.code == 0) {
      EXPECT_EQ(host, root_ / c.hostBelowRoot);
    }
  }
}

TEST_F(DosFileSystemTest, KeepsOneCurrentDirectoryPerDrive) {
  struct Step {
    const char* dosPath;
    uint16_t code;
    char drive;
    const char* currentOfC;
    const char* currentOfD;
  };
  // Each step runs on the state the one before left.
  const Step steps[] = {
      {"C:\\FONTS", 0, 'C', "C:\\FONTS", "D:\\"},
      {"D:sub", 0, 'D', "C:\\FONTS", "D:\\sub"},
      {"C:", 0, 'C', "C:\\FONTS", "D:\\sub"},
      {"..", 0, 'C', "C:\\", "D:\\sub"},
      {"..", 3, 'C', "C:\\", "D:\\sub"},
      {"fOnTs", 0, 'C', "C:\\FONTS", "D:\\sub"},
      {"D:", 0, 'D', "C:\\FONTS", "D:\\sub"},
      {"\\", 0, 'D', "C:\\FONTS", "D:\\"},
      {"C:\\link", 0, 'C', "C:\\link", "D:\\"},
      {"C:..\\fonts", 0, 'C', "C:\\fonts", "D:\\"},
      {"E:", 15, 'C', "C:\\fonts", "D:\\"},
      {"E:\\X", 15, 'C', "C:\\fonts", "D:\\"},
      {"D:\\none", 3, 'C', "C:\\fonts", "D:\\"},
      {"C:\\fonts\\my.fnt", 3, 'C', "C:\\fonts", "D:\\"},
      {"", 3, 'C', "C:\\fonts", "D:\\"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dosPath);
    EXPECT_EQ(dos_.ChangeDir(s.dosPath), s.code);
    EXPECT_EQ(dos_.CurrentDrive(), s.drive);
    // Drives are numbered from A as 1, so 3 is C: and 4 is D:, while 0 asks for the current drive.
    EXPECT_EQ(dos_.GetCurrentDir(3), s.currentOfC);
    EXPECT_EQ(dos_.GetCurrentDir(4), s.currentOfD);
    EXPECT_EQ(dos_.GetCurrentDir(0), s.drive == 'C' ? s.currentOfC : s.currentOfD);
  }
  EXPECT_EQ(dos_.CurrentHostDir(), root_ / "fonts");
  fs::path host;
  // A name without drive or folder is looked up in the directory the last good step left, here
  // C:\fonts.
  EXPECT_EQ(dos_.ResolveExisting("MY.FNT", host), 0);
  EXPECT_EQ(host, root_ / "fonts" / "my.fnt");
  // Drive 5, E:, is not mapped; the answer is still its root and not an empty string.
  EXPECT_EQ(dos_.GetCurrentDir(5), "E:\\");
}

TEST_F(DosFileSystemTest, GivesTheDosFormOfHostPaths) {
  struct Case {
    const char* name;
    fs::path host;
    std::optional<std::string> dosPath;
  };
  // ddrive/sub lies under both drives and takes the one with the deeper root, giving D:\sub and
  // not C:\ddrive\sub. No DOS form is given where the name could not be typed back: a backslash in
  // a host name would be read as a separator.
  const Case cases[] = {
      {"file", root_ / "fonts" / "my.fnt", "C:\\fonts\\my.fnt"},
      {"each spelling keeps its own", root_ / "Fonts" / "id.txt", "C:\\Fonts\\id.txt"},
      {"root of the drive", root_, "C:\\"},
      {"national letter", root_ / "æble.fnt",
       "C:\\\x91"
       "ble.fnt"},
      {"innermost drive", root_ / "ddrive" / "sub", "D:\\sub"},
      {"not normalised yet", root_ / "fonts" / ".." / "FONTS" / ".", "C:\\FONTS"},
      {"character the PC set lacks", root_ / "日本.fnt", std::nullopt},
      {"bytes that are not UTF-8", root_ / "\xff.fnt", std::nullopt},
      {"backslash inside a host name", root_ / "back\\slash.fnt", std::nullopt},
      {"outside every drive", base_.Path / "outside", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> dosPath = dos_.ToDosPath(c.host);
    EXPECT_EQ(dosPath, c.dosPath);
    if (!dosPath) continue;
    // The DOS form leads back to the same host path.
    fs::path host;
    EXPECT_EQ(dos_.ResolveExisting(*dosPath, host), 0);
    // Canonical paths are compared because a row may hold dot names, as fonts/../FONTS/. does,
    // which the resolved path lacks.
    EXPECT_EQ(fs::canonical(host), fs::canonical(c.host));
  }
}

// The drive is mapped through a link to root_, and a file may be given by the real folder or by
// the alias. Both must be found under K:, which a plain comparison of leading path text would miss
// for the first.
TEST_F(DosFileSystemTest, DosFormThroughADriveMappedByALink) {
  fs::create_directory_symlink(root_, base_.Path / "alias");
  dos_.ClearDrives();
  dos_.MapDrive('K', base_.Path / "alias");
  // With the drives cleared, the first one mapped becomes the current drive.
  EXPECT_EQ(dos_.CurrentDrive(), 'K');
  EXPECT_EQ(dos_.ToDosPath(root_ / "fonts" / "my.fnt"), "K:\\fonts\\my.fnt");
  EXPECT_EQ(dos_.ToDosPath(base_.Path / "alias" / "FONTS"), "K:\\FONTS");
}

TEST(DosFileSystemDefaultTest, OnlyDriveCShowsTheHostRoot) {
  DosFileSystem dos;
  EXPECT_EQ(dos.CurrentDrive(), 'C');
  EXPECT_TRUE(dos.HasDrive('c'));
  EXPECT_FALSE(dos.HasDrive('D'));
  EXPECT_EQ(dos.GetCurrentDir(0), "C:\\");
  EXPECT_EQ(dos.ToDosPath("/usr/bin"), "C:\\usr\\bin");
  fs::path host;
  // TMP finds the host's /tmp by the same caseless match, so this test needs that folder to exist.
  EXPECT_EQ(dos.ResolveExisting("C:\\TMP", host), 0);
  EXPECT_EQ(host, "/tmp");
  EXPECT_EQ(dos.ChangeDir("C:\\.."), 3);
}

}  // namespace
}  // namespace kaldir
