// Programs run as child processes: poiconv itself, and the programs the
// interoperability tests hand its files to.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProgramCall {
  // The program, looked up on PATH when its name has no '/', then its arguments.
  std::vector<std::string> command;
  std::filesystem::path folder;  // the working folder; empty: this process's
  // Standard input: these bytes, after whatever ChildProgram::Feed wrote;
  // without them /dev/null.
  std::optional<std::string> input;
  std::map<std::string, std::string> environment;  // set over this process's own
  // Runs in the child just before the program starts: limits, signals, streams.
  std::function<void()> prepare;
};

// How a program ended and what it wrote.
struct ProgramResult {
  int exit_status = -1;  // -1 when a signal ended it
  int signal = 0;        // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// A program started as a child process. It starts with the default handling
// of the signals a test sends, whatever this process inherited; a child not
// finished when its object ends is killed.
class ChildProgram {
 public:
  explicit ChildProgram(const ProgramCall& call);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Id() const { return id_; }
  // Writes to standard input now, for a test that acts while the program
  // reads; the call must give an input. Its outputs must meanwhile fit their
  // pipes. False when the program no longer reads.
  bool Feed(std::string_view bytes);
  // Writes the call's input and closes standard input, collects both outputs
  // until the program ends, and waits for it.
  ProgramResult Finish();

 private:
  pid_t id_ = -1;
  std::string input_;
  int input_pipe_ = -1;  // the write end of the child's standard input
  int out_pipe_ = -1;
  int err_pipe_ = -1;
};

ProgramResult RunProgram(const ProgramCall& call);
