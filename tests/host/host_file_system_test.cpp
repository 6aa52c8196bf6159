// The in-memory twin answers as the host does: the same calls on the real file system and on
// the twin give the same results, error numbers included.

#include "host/host_file_system.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/memory_file_system.hpp"
#include "host/posix_file_system.hpp"
#include "host/safe_save.hpp"
#include "host/whole_transfer.hpp"
#include "support/host_folder.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;

// Runs the same calls on a host whose folder `base` holds a.txt ("hello"), sub/b.txt ("bee"),
// a link to a.txt, a dangling link and a pipe, and writes down what each call answered.
class CallLog {
 public:
  // The log keeps only a reference to the host, so the host must outlive it, while the folder path
  // is its own copy.
  CallLog(HostFileSystem& host, fs::path base) : host_(host), base_(std::move(base)) {}

  // Values and errors both end as text, so two logs can be compared line by line. T cannot be
  // deduced from a lambda passed as a std::function, which is why callers with a lambda write
  // Answer<T> out.
  template <typename T>
  std::string Answer(const HostResult<T>& result,
                     const std::function<std::string(const T&)>& show) {
    return result ? show(*result) : "errno " + std::to_string(result.Code());
  }
  std::string Answer(const HostStatus& status) {
    return status ? "ok" : "errno " + std::to_string(status.Code());
  }
  // A descriptor that opens is closed at once and logged only as "ok", because its number may
  // differ between the two hosts and it must not stay open past the call.
  std::string Opened(const std::string& name, const HostOpen& how) {
    const HostResult<int> fd = host_.Open(base_ / name, how);
    if (fd) static_cast<void>(host_.Close(*fd));
    return Answer(HostResult<Done>(fd ? HostStatus(Success()) : HostStatus(fd.Error())));
  }
  // Reads at most 100 bytes, plenty for the few bytes these files hold, and cuts the buffer to
  // what was moved so that its unused zeros stay out of the log.
  std::string Contents(const std::string& name) {
    const HostResult<int> fd = host_.Open(base_ / name, HostOpen{});
    if (!fd) return "errno " + std::to_string(fd.Code());
    std::vector<uint8_t> bytes(100);
    const Transfer read = ReadFully(host_, *fd, bytes);
    static_cast<void>(host_.Close(*fd));
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(read.Moved));
  }
  // Only type and size are logged. Device and inode numbers belong to each host and could never
  // match.
  std::string Info(const HostResult<HostFileInfo>& info) {
    return Answer<HostFileInfo>(info, [](const HostFileInfo& i) {
      return "type " + std::to_string(static_cast<int>(i.Type)) + " size " + std::to_string(i.Size);
    });
  }
  std::string Listing(const std::string& name) {
    HostResult<std::vector<std::string>> names = host_.ListFolder(base_ / name);
    if (!names) return "errno " + std::to_string(names.Code());
    // A real folder gives its names in no promised order, so they are sorted before they are
    // joined.
    std::sort(names->begin(), names->end());
    std::string text;
    for (const std::string& entry : *names) text += entry + " ";
    return text;
  }
  // Whether two names show the same file by what stat tells of them.
  std::string SameFile(const std::string& a, const std::string& b) {
    const HostResult<HostFileInfo> first = host_.Stat(base_ / a);
    const HostResult<HostFileInfo> second = host_.Stat(base_ / b);
    if (!first || !second) return "errno";
    // The numbers are compared within one host and only the verdict is logged, since an inode
    // number means nothing on the other host.
    return first->Device == second->Device && first->Inode == second->Inode ? "same" : "other";
  }
  std::string Relative(const HostResult<fs::path>& path) {
    // The real run works in a folder of its own and the twin in /base, so paths are logged
    // relative to the base.
    return Answer<fs::path>(
        path, [this](const fs::path& p) { return p.lexically_relative(base_).string(); });
  }

  // The calls build on each other: later ones expect the names, bytes and working folder that
  // earlier ones left. A run therefore needs a freshly built tree and cannot be repeated on the
  // same one.
  std::vector<std::string> Run() {
    std::vector<std::string> log;
    log.push_back(Opened("none", HostOpen{}));
    // Create together with exclusive on an existing name must answer EEXIST and leave the file's
    // bytes alone; the reads below still expect "hello".
    log.push_back(Opened("a.txt", HostOpen{HostAccess::Write, true, true}));
    log.push_back(Opened("sub", HostOpen{HostAccess::Write}));
    log.push_back(Opened("sub", HostOpen{HostAccess::Read}));
    // Nobody holds the other end of the pipe, so an open that waits for a partner would hang the
    // test here; both hosts have to answer straight away.
    log.push_back(Opened("pipe", HostOpen{HostAccess::Write}));
    log.push_back(Opened("pipe", HostOpen{HostAccess::Read}));
    // A path that goes on through a plain file gives ENOTDIR, not ENOENT.
    log.push_back(Opened("a.txt/x", HostOpen{}));

    const HostResult<int> fd = host_.Open(base_ / "a.txt", HostOpen{HostAccess::ReadWrite});
    log.push_back(Answer(HostResult<Done>(fd ? HostStatus(Success()) : fd.Error())));
    if (fd) {
      // With "hello" in the file the three reads return 3, then 2 although 10 were asked for, then
      // 0 at the end. Seeking to 1 and writing "EY" makes "hEYlo", and cutting to 4 leaves "hEYl",
      // which Contents reads back after the close.
      std::vector<uint8_t> bytes(3);
      log.push_back(std::to_string(*host_.Read(*fd, bytes)));
      bytes.resize(10);
      log.push_back(std::to_string(*host_.Read(*fd, bytes)));
      log.push_back(std::to_string(*host_.Read(*fd, bytes)));
      log.push_back(Answer(host_.Seek(*fd, 1)));
      const std::vector<uint8_t> ey = {'E', 'Y'};
      log.push_back(std::to_string(*host_.Write(*fd, ey)));
      log.push_back(Answer(host_.Truncate(*fd, 4)));
      log.push_back(Info(host_.StatOpen(*fd)));
      log.push_back(Answer(host_.Close(*fd)));
    }
    log.push_back(Contents("a.txt"));
    log.push_back(Info(host_.Stat("")));  // an empty path names nothing
    // Stat follows the link to a missing name and fails, while LinkStat on the next line describes
    // the link itself and succeeds.
    log.push_back(Info(host_.Stat(base_ / "dangle")));
    log.push_back(Info(host_.LinkStat(base_ / "dangle")));
    log.push_back(Info(host_.Stat(base_ / "link")));
    log.push_back(Relative(host_.ReadLink(base_ / "link")));
    // Reading a link from a file that is not one is an error, EINVAL on POSIX.
    log.push_back(Relative(host_.ReadLink(base_ / "a.txt")));
    log.push_back(Relative(host_.RealPath(base_ / "link")));
    log.push_back(Relative(host_.RealPath(base_ / "sub" / ".." / "sub" / "b.txt")));
    log.push_back(Relative(host_.RealPath(base_ / "none")));
    log.push_back(Listing(""));
    log.push_back(Listing("a.txt"));
    // A file cannot replace a folder, so a.txt keeps its name. The rename after it does succeed
    // and leaves sub empty, with "bee" now in c.txt.
    log.push_back(Answer(host_.Rename(base_ / "a.txt", base_ / "sub")));
    log.push_back(Answer(host_.Rename(base_ / "sub" / "b.txt", base_ / "c.txt")));
    log.push_back(Answer(host_.Rename(base_ / "none", base_ / "d.txt")));
    log.push_back(Answer(host_.Unlink(base_ / "sub")));
    log.push_back(Answer(host_.Link(base_ / "sub", base_ / "sub2")));
    log.push_back(Answer(host_.Link(base_ / "none", base_ / "l.txt")));
    // A hard link never replaces an existing name, and the symbolic link counts as one: it is not
    // followed to a.txt.
    log.push_back(Answer(host_.Link(base_ / "c.txt", base_ / "link")));
    log.push_back(Answer(host_.Link(base_ / "c.txt", base_ / "none" / "l.txt")));
    log.push_back(Answer(host_.Link(base_ / "c.txt", base_ / "l.txt")));
    log.push_back(Contents("l.txt"));
    // Gives "same other": c.txt and l.txt are two names of one file, while "link" leads to a.txt.
    log.push_back(SameFile("c.txt", "l.txt") + " " + SameFile("c.txt", "link"));
    log.push_back(Answer(host_.Unlink(base_ / "c.txt")));
    // The second unlink finds nothing and fails, yet l.txt still reads "bee" below, because the
    // bytes live until their last name goes.
    log.push_back(Answer(host_.Unlink(base_ / "c.txt")));
    log.push_back(Contents("l.txt"));
    log.push_back(Answer(host_.Unlink(base_ / "l.txt")));
    log.push_back(Listing(""));

    const HostResult<int> unnamed = host_.OpenUnnamed(base_, 0600);
    log.push_back(Answer(HostResult<Done>(unnamed ? HostStatus(Success()) : unnamed.Error())));
    if (unnamed) {
      // The listing after the write must not show the file, as it has no name yet. Linking it to
      // a.txt fails because that name is taken; the descriptor stays usable, so the link to n.txt
      // can still succeed.
      const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
      log.push_back(std::to_string(*host_.Write(*unnamed, bytes)));
      log.push_back(Listing(""));
      log.push_back(Answer(host_.LinkUnnamed(*unnamed, base_ / "a.txt")));
      log.push_back(Answer(host_.LinkUnnamed(*unnamed, base_ / "n.txt")));
      log.push_back(Answer(host_.Close(*unnamed)));
      log.push_back(Contents("n.txt"));
      log.push_back(std::to_string(host_.Stat(base_ / "n.txt")->Mode));
    }
    // Asks for 0666 so that the umask shows: with 022 the file gets 0644. The twin has to apply
    // the same mask to agree.
    const HostResult<int> made =
        host_.Open(base_ / "m.txt", HostOpen{HostAccess::Write, true, false, false, 0666});
    if (made) static_cast<void>(host_.Close(*made));
    log.push_back(std::to_string(host_.Stat(base_ / "m.txt")->Mode));

    log.push_back(Answer(host_.MakeFolder(base_ / "made", 0777)));
    // The size of a folder depends on the file system, so the text is cut to its first six
    // characters, "type " and one digit. The mode is 0777 less the umask, 0755.
    log.push_back(std::to_string(host_.Stat(base_ / "made")->Mode) + " " +
                  Info(host_.Stat(base_ / "made")).substr(0, 6));
    // Any existing name blocks a new folder: the folder itself, a file, and even a dangling link,
    // which is not followed. The two deeper paths then tell a missing parent, ENOENT, from a
    // parent that is a file, ENOTDIR.
    log.push_back(Answer(host_.MakeFolder(base_ / "made", 0700)));
    log.push_back(Answer(host_.MakeFolder(base_ / "n.txt", 0700)));
    log.push_back(Answer(host_.MakeFolder(base_ / "dangle", 0700)));
    log.push_back(Answer(host_.MakeFolder(base_ / "none" / "deeper", 0700)));
    log.push_back(Answer(host_.MakeFolder(base_ / "n.txt" / "deeper", 0700)));
    log.push_back(Listing("made"));
    // On the real host this moves the whole process, so the caller has to restore the working
    // folder afterwards.
    log.push_back(Answer(host_.ChangeDir(base_ / "sub")));
    log.push_back(Relative(host_.CurrentDir()));
    log.push_back(Answer(host_.ChangeDir(base_ / "n.txt")));
    log.push_back(Opened("sub/../n.txt", HostOpen{}));
    log.push_back(Answer(host_.SyncFolder(base_)));
    log.push_back(Answer(host_.MayWrite(base_ / "n.txt")));
    log.push_back(Answer(host_.MayWrite(base_ / "none")));
    log.push_back(Answer(host_.MayEnter(base_ / "sub")));
    log.push_back(Answer(host_.MayEnter(base_ / "none")));
    return log;
  }

 private:
  HostFileSystem& host_;
  fs::path base_;
};

TEST(HostFileSystemTest, TheTwinAnswersAsTheHostDoes) {
  testing::HostFolder folder;
  ASSERT_FALSE(folder.Path.empty());
  // The run changes the working folder and this test changes the umask, both shared by the whole
  // process, so the old values are kept and put back before the twin's turn.
  const fs::path startDir = fs::current_path();
  // The modes in the log depend on the umask, so it is fixed at 022 instead of being taken from
  // whoever runs the tests.
  const mode_t mask = umask(022);
  fs::create_directory(folder.Path / "sub");
  testing::WriteHostFile(folder.Path / "a.txt", std::string("hello"));
  testing::WriteHostFile(folder.Path / "sub" / "b.txt", std::string("bee"));
  fs::create_symlink("a.txt", folder.Path / "link");
  fs::create_symlink("none", folder.Path / "dangle");
  ASSERT_EQ(mkfifo((folder.Path / "pipe").c_str(), 0644), 0);
  PosixFileSystem real;
  const std::vector<std::string> hostLog = CallLog(real, folder.Path).Run();
  fs::current_path(startDir);
  umask(mask);

  MemoryFileSystem twin;
  twin.AddFolder("/base/sub");
  twin.AddFile("/base/a.txt", "hello");
  twin.AddFile("/base/sub/b.txt", "bee");
  twin.AddLink("/base/link", "a.txt");
  twin.AddLink("/base/dangle", "none");
  twin.AddSpecial("/base/pipe", HostFileType::Fifo);
  const std::vector<std::string> twinLog = CallLog(twin, "/base").Run();

  // Some entries are logged only when an open succeeds, so the logs can differ in length; the loop
  // below needs equal lengths to index both.
  ASSERT_EQ(twinLog.size(), hostLog.size());
  for (std::size_t i = 0; i < hostLog.size(); ++i) {
    EXPECT_EQ(twinLog[i], hostLog[i]) << "call " << i;
  }
  EXPECT_EQ(twin.OpenDescriptors(), 0u);
}

// Faults strike the calls they name, after the calls they let pass, as often as they are told.
TEST(HostFileSystemTest, TheTwinFailsCallsOnRequest) {
  MemoryFileSystem twin;
  twin.AddFile("/a/x.fnt", "x");
  twin.AddFile("/b/x.fnt", "x");
  // Lets one matching Stat pass and then fails two. The calls under /b/ answer 0, EIO, EIO, 0,
  // while those under /a/ neither fail nor use up the count.
  twin.Fail({HostCall::Stat, EIO, "/b/", 1, 2});
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) {
    codes.push_back(twin.Stat("/a/x.fnt").Code());
    codes.push_back(twin.Stat("/b/x.fnt").Code());
  }
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, EIO, 0, EIO, 0, 0}));

  std::vector<HostCall> seen;
  twin.BeforeCall = [&](HostCall call, const fs::path&) { seen.push_back(call); };
  static_cast<void>(twin.Rename("/a/x.fnt", "/a/y.fnt"));
  // One Rename is seen as exactly one call, so whatever the twin does inside it is not reported or
  // counted separately.
  EXPECT_EQ(seen, std::vector<HostCall>{HostCall::Rename});
  EXPECT_EQ(twin.Names("/a"), std::vector<std::string>{"y.fnt"});
}

// A folder may be entered by whoever its search bit lets in, and by root.
TEST(HostFileSystemTest, TheTwinLetsAFolderBeEnteredByItsSearchBit) {
  struct Case {
    const char* Name;
    uint32_t Mode;
    uint32_t Owner;  // the twin's user is 1000, in group 1000
    uint32_t Group;
    bool Root;
    int Error;
  };
  // The search bit is the 1 in each octal digit. 0644 gives the owner 6, which lacks it; 0750
  // gives the group 5, which has it, and others 0.
  const Case cases[] = {
      {"open to its owner", 0700, 1000, 1000, false, 0},
      {"readable but closed", 0644, 1000, 1000, false, EACCES},
      {"closed, for root", 0600, 1000, 1000, true, 0},
      {"another's, open to its group", 0750, 2000, 1000, false, 0},
      {"another's, closed to others", 0750, 2000, 2000, false, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem twin;
    twin.AddFolder("/f/folder", c.Mode);
    twin.SetOwner("/f/folder", c.Owner, c.Group);
    twin.Root = c.Root;
    EXPECT_EQ(twin.MayEnter("/f/folder").Code(), c.Error);
  }
  // A missing folder is told apart from a closed one: ENOENT, not EACCES.
  MemoryFileSystem twin;
  EXPECT_EQ(twin.MayEnter("/none").Code(), ENOENT);
}

// A fault on any call counts every call, whatever it is, and strikes the Nth one: the way a
// sweep fails each call of a run in turn.
TEST(HostFileSystemTest, AFaultOnAnyCallStrikesTheNthCallWhateverItIs) {
  const auto run = [](MemoryFileSystem& twin) {
    std::vector<int> codes;
    const HostResult<int> fd =
        twin.Open("/f/new", HostOpen{HostAccess::Write, true, true, false, 0644});
    codes.push_back(fd.Code());
    const std::vector<uint8_t> bytes = {1, 2, 3};
    // Without a descriptor the write and close are not made, and -1 marks their places so that the
    // list always has five entries.
    codes.push_back(fd ? twin.Write(*fd, bytes).Code() : -1);
    codes.push_back(fd ? twin.Close(*fd).Code() : -1);
    codes.push_back(twin.Rename("/f/new", "/f/old").Code());
    codes.push_back(twin.Stat("/f/old").Code());
    return codes;
  };
  struct Case {
    int Skip;
    int Error;
    std::vector<int> Codes;
  };
  // Each fault strikes once, so later errors are consequences. When Open fails, Rename and Stat
  // find no file; when Rename fails, Stat misses /f/old. A failed Write or Close does not stop the
  // rename. Skipping five passes the last call, so nothing fails.
  const Case cases[] = {
      {0, EACCES, {EACCES, -1, -1, ENOENT, ENOENT}},
      {1, ENOSPC, {0, ENOSPC, 0, 0, 0}},
      {2, EIO, {0, 0, EIO, 0, 0}},
      {3, EXDEV, {0, 0, 0, EXDEV, ENOENT}},
      {4, EIO, {0, 0, 0, 0, EIO}},
      {5, EIO, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.Skip + 1));
    MemoryFileSystem twin;
    twin.AddFolder("/f");
    twin.Fail({HostCall::Any, c.Error, "", c.Skip, 1});
    EXPECT_EQ(run(twin), c.Codes);
    // Holds for the failed Close too: the descriptor is given up even when Close reports an error.
    EXPECT_EQ(twin.OpenDescriptors(), 0u);
  }
}

TEST(HostFileSystemTest, FollowLinksFindsTheFileALinkFinallyNames) {
  MemoryFileSystem twin;
  twin.AddFile("/a/file", "x");
  twin.AddLink("/a/relative", "file");
  twin.AddLink("/b/absolute", "/a/relative");
  twin.AddLink("/b/dangling", "../a/none");
  twin.AddLink("/b/loop", "loop");
  twin.AddLink("/b/up", "../a/file");
  struct Case {
    const char* Path;
    const char* Followed;  // empty: the error below
    int Error;
  };
  // A relative target is joined to the folder of its link without tidying, hence "/b/../a/file". A
  // missing end is no error, since the path still says where the file would be, but a loop or a
  // file used as a folder is.
  const Case cases[] = {
      {"/a/file", "/a/file", 0},
      {"/a/missing", "/a/missing", 0},
      {"/a/relative", "/a/file", 0},
      {"/b/absolute", "/a/file", 0},
      {"/b/dangling", "/b/../a/none", 0},
      {"/b/up", "/b/../a/file", 0},
      {"/b/loop", "", ELOOP},
      {"/a/file/inside", "", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    const HostResult<fs::path> followed = FollowLinks(twin, c.Path);
    EXPECT_EQ(followed.Code(), c.Error);
    if (followed) {
      EXPECT_EQ(followed->string(), c.Followed);
    }
  }
  // An error from reading a link must come out of FollowLinks unchanged, not be taken to mean that
  // the path is no link.
  twin.Fail({HostCall::ReadLink, EIO});
  EXPECT_EQ(FollowLinks(twin, "/a/relative").Code(), EIO);
}

}  // namespace
}  // namespace kaldir
