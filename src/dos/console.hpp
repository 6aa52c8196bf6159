#pragma once

#include <string>
#include <string_view>

namespace kaldir {

// The text console: standard output for the program's lines, standard error for fatal reports.
class Console {
 public:
  virtual ~Console() = default;
  // Writes UTF-8 text to the console's output; false when the write failed.
  virtual bool Write(std::string_view utf8) = 0;
  // Writes UTF-8 text to the console's error stream.
  virtual void WriteError(std::string_view utf8) = 0;
  // True when the output is a terminal (only then is there a screen to clear).
  virtual bool IsTerminal() const = 0;
};

// The process's standard output and standard error.
class StdConsole final : public Console {
 public:
  bool Write(std::string_view utf8) override;
  void WriteError(std::string_view utf8) override;
  bool IsTerminal() const override;
};

// A console that keeps what is written, for tests and in-process runs.
class MemoryConsole final : public Console {
 public:
  bool Write(std::string_view utf8) override;
  void WriteError(std::string_view utf8) override;
  bool IsTerminal() const override { return Terminal; }

  std::string Output;
  std::string Errors;
  bool Terminal = false;
  bool FailWrites = false;  // makes every Write fail, to exercise the fatal path
};

}  // namespace kaldir
