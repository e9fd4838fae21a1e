/*
 * Starts a program with its standard streams on pipes and collects what it writes. The constructor
 * prepares arguments, environment and pipes, then forks; the child goes through StartInChild and
 * either becomes the program or ends with 127. The parent may call Feed, then Finish, which serves
 * all pipes in one poll loop and reaps the child. A descriptor of -1 means closed, and an id_ of
 * -1 means there is no child left to kill.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// Writes to a pipe whose reader has gone fail with EPIPE instead of ending this process.
class IgnoredBrokenPipes {
 public:
  // How a signal is handled belongs to the whole process, so the former action is kept and put
  // back when the scope ends.
  IgnoredBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoredBrokenPipes() { ::sigaction(SIGPIPE, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

void Close(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// NAME=value entries: this process's environment with the call's set over it.
std::vector<std::string> EnvironmentOf(const ProgramCall& call) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // Inherited entries that the call sets are left out, so no name appears twice: with LANG set
    // to C in the call, an inherited LANG=de goes and LANG=C is added below.
    if (!call.environment.contains(std::string(text.substr(0, text.find('='))))) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : call.environment) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  // exec finds the end of the array by this null. The pointers reach into texts, which must stay
  // alive and unchanged while they are used.
  pointers.push_back(nullptr);
  return pointers;
}

// In the child after fork: nothing of gtest may run there, so a failure ends it
// with status 127 and says why on its standard error.
[[noreturn]] void Fail(const char* what, const std::string& name) {
  const std::string text = what + name + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, text.data(), text.size());
  ::_exit(127);
}

// The ends of the pipes are close-on-exec, but the copies dup2 makes are not, so the program keeps
// just its standard streams.
[[noreturn]] void StartInChild(const ProgramCall& call, int input, int out, int err,
                               char* const* arguments, char* const* environment) {
  ::dup2(input, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  // As from a shell: the signals a test sends have their default effect.
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
    std::signal(signal_number, SIG_DFL);
  }
  // A blocked signal would stay blocked across exec, so the mask is emptied too.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!call.folder.empty() && ::chdir(call.folder.c_str()) != 0) {
    Fail("cannot enter ", call.folder.string());
  }
  // Runs after streams, signals and folder are set, so it can still change any of them for the
  // program.
  if (call.prepare) call.prepare();
  ::execvpe(arguments[0], arguments, environment);
  Fail("cannot run ", arguments[0]);
}

}  // namespace

ChildProgram::ChildProgram(const ProgramCall& call) : input_(call.input.value_or("")) {
  if (call.command.empty()) throw std::invalid_argument("a program call without a program");
  // Built before the fork, so that the child need not allocate memory for them.
  std::vector<std::string> arguments = call.command;
  std::vector<std::string> environment = EnvironmentOf(call);
  const std::vector<char*> argument_pointers = Pointers(arguments);
  const std::vector<char*> environment_pointers = Pointers(environment);

  int input[2] = {-1, -1};
  int out[2];
  int err[2];
  // O_CLOEXEC keeps these ends out of other programs started later; a stray copy of the write end
  // would keep this child from seeing the end of its input.
  if (call.input) {
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  } else {
    input[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  id_ = ::fork();
  if (id_ == 0) {
    StartInChild(call, input[0], out[1], err[1], argument_pointers.data(),
                 environment_pointers.data());
  }
  // While the parent held the write ends of the outputs, reading them would never report an end,
  // and Finish would not return.
  for (int unused : {input[0], out[1], err[1]}) ::close(unused);
  input_pipe_ = input[1];
  out_pipe_ = out[0];
  err_pipe_ = err[0];
  if (id_ < 0) throw std::runtime_error("fork failed");
}

ChildProgram::~ChildProgram() {
  // After Finish id_ is -1, and kill with -1 would signal every process this user may signal.
  if (id_ > 0) {
    ::kill(id_, SIGKILL);
    ::waitpid(id_, nullptr, 0);
  }
  for (int* pipe : {&input_pipe_, &out_pipe_, &err_pipe_}) Close(*pipe);
}

bool ChildProgram::Feed(std::string_view bytes) {
  if (input_pipe_ < 0) throw std::logic_error("Feed needs a call with an input");
  const IgnoredBrokenPipes quiet;
  while (!bytes.empty()) {
    const ssize_t count = ::write(input_pipe_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

ProgramResult ChildProgram::Finish() {
  const IgnoredBrokenPipes quiet;
  ProgramResult result;
  std::string_view unwritten = input_;
  // A blocking write of a long input could wait for the program while the program waits for its
  // full output pipe to be read.
  if (input_pipe_ >= 0) ::fcntl(input_pipe_, F_SETFL, O_NONBLOCK);
  if (unwritten.empty()) Close(input_pipe_);
  // Ends when both outputs report their end, which needs every process that holds them to close
  // them, including any the program started.
  while (input_pipe_ >= 0 || out_pipe_ >= 0 || err_pipe_ >= 0) {
    pollfd waits[3];
    nfds_t count = 0;
    for (const auto& [descriptor, events] :
         {std::pair{input_pipe_, POLLOUT}, {out_pipe_, POLLIN}, {err_pipe_, POLLIN}}) {
      if (descriptor >= 0) waits[count++] = {descriptor, static_cast<short>(events), 0};
    }
    if (::poll(waits, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (nfds_t i = 0; i < count; ++i) {
      // A hang-up or an error also sets revents, so the read or write below meets it and closes
      // the pipe.
      if (waits[i].revents == 0) continue;
      if (waits[i].fd == input_pipe_) {
        const ssize_t written = ::write(input_pipe_, unwritten.data(), unwritten.size());
        if (written > 0) unwritten.remove_prefix(static_cast<std::size_t>(written));
        // A program that stops reading early gives EPIPE: the rest of the input is dropped, and
        // its outputs are still collected.
        if (unwritten.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) {
          Close(input_pipe_);
        }
        continue;
      }
      int& pipe = waits[i].fd == out_pipe_ ? out_pipe_ : err_pipe_;
      std::string& text = &pipe == &out_pipe_ ? result.out : result.err;
      char buffer[65536];
      const ssize_t got = ::read(pipe, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) Close(pipe);
    }
  }
  int status = 0;
  while (::waitpid(id_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the id may go to another process, so the destructor must not use it.
  id_ = -1;
  // Just one of the two applies and the other field keeps its default: exit 3 gives 3 and signal
  // 0, while SIGKILL gives -1 and signal 9.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProgramResult RunProgram(const ProgramCall& call) { return ChildProgram(call).Finish(); }
