#pragma once

// What the DOS services tests share: keys that record what the program asks for, patterned
// records, and a fixture whose drive C: shows a fresh host folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_services.hpp"
#include "dos/program_halt.hpp"
#include "host/memory_file_system.hpp"
#include "support/host_folder.hpp"

namespace kaldir::testing {

namespace fs = std::filesystem;

inline constexpr uint16_t kRecord = 16384;

// Keys handed out in order; every request of the program is recorded.
class RecordedKeys final : public KeySource {
 public:
  std::optional<KeyPress> NextKey() override {
    Requests.push_back("next");
    if (Keys.empty()) return std::nullopt;
    const KeyPress key = Keys.front();
    Keys.pop_front();
    return key;
  }
  int EndOfKeys() override {
    Requests.push_back("end");
    return 7;
  }

  std::deque<KeyPress> Keys;
  std::vector<std::string> Requests;
};

inline std::string Pattern(std::size_t size, uint8_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

inline std::vector<uint8_t> Block(uint8_t seed) {
  const std::string bytes = Pattern(kRecord, seed);
  return {bytes.begin(), bytes.end()};
}

inline mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode;
}

// Drive C: shows a fresh folder; the process's working directory is put back after each test.
class DosServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(base_.Path.empty());
    root_ = base_.Path;
    fileSystem_.ClearDrives();
    fileSystem_.MapDrive('C', root_);
  }
  void TearDown() override { fs::current_path(startDir_); }

  fs::path startDir_ = fs::current_path();
  HostFolder base_;
  fs::path root_;
  DosFileSystem fileSystem_;
  RecordedKeys keys_;
  MemoryConsole console_;
  DosServices dos_{fileSystem_, keys_, console_, "C:\\KALDIR\\KALDIR"};
};

// The same over the in-memory twin of the host: drive C: shows /drive, which is also the
// host's current directory. The fast tier of the file tests.
class TwinServicesTest : public ::testing::Test {
 protected:
  TwinServicesTest() {
    host_.AddFolder("/drive");
    static_cast<void>(host_.ChangeDir("/drive"));
    fileSystem_.ClearDrives();
    fileSystem_.MapDrive('C', "/drive");
  }

  // A whole save of one record: the create, write and close codes.
  std::vector<int> Save(std::string_view dosName, const std::vector<uint8_t>& record) {
    DosFile file;
    dos_.CreateForWrite(file, dosName, kRecord, IoManner::Quiet);
    const int createCode = dos_.TakeIoResult();
    if (createCode != 0) return {createCode};
    dos_.WriteRecord(file, record.data(), IoManner::Quiet);
    const int writeCode = dos_.TakeIoResult();
    dos_.CloseFile(file, IoManner::Quiet);
    return {createCode, writeCode, dos_.TakeIoResult()};
  }

  MemoryFileSystem host_;
  DosFileSystem fileSystem_{host_};
  RecordedKeys keys_;
  MemoryConsole console_;
  DosServices dos_{fileSystem_, keys_, console_, "C:\\KALDIR\\KALDIR"};
};

// Runs `body`, which must end the program, and answers the exit code.
inline int HaltCode(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramHalt& halt) {
    return halt.ExitCode;
  }
  ADD_FAILURE() << "the program did not end";
  return 0;
}

// The temporary files in a folder.
inline std::vector<std::string> Leftovers(const std::vector<std::string>& names) {
  std::vector<std::string> temps;
  for (const std::string& name : names) {
    if (name.starts_with(".") && name.ends_with(".tmp")) temps.push_back(name);
  }
  return temps;
}

}  // namespace kaldir::testing
