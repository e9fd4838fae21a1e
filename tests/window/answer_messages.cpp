// Starts PROGRAM and answers each message box it shows with Escape, as a user
// would, so that a test can see how the program ends. Under the X server that
// DISPLAY names:
//   answer_messages TITLE -- PROGRAM [ARGUMENTS...]
// A message box is a top-level window of PROGRAM titled TITLE. Prints how many
// boxes were answered and ends with PROGRAM's exit status; a program still
// running after 60 seconds is killed, and the status is then 124.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);

long WindowPid(Display* display, Window window, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) != Success ||
      data == nullptr) {
    return -1;
  }
  const long pid = items == 1 ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : -1;
  XFree(data);
  return pid;
}

std::string Title(Display* display, Window window) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return {};
  std::string title = name;
  XFree(name);
  return title;
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// The child's message boxes on show.
std::vector<Window> MessageBoxes(Display* display, pid_t child, const std::string& title) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> boxes;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return boxes;
  }
  for (unsigned i = 0; i < count; ++i) {
    if (WindowPid(display, children[i], pid_atom) == child &&
        Title(display, children[i]) == title && Viewable(display, children[i])) {
      boxes.push_back(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return boxes;
}

void PressEscape(Display* display, Window window) {
  XKeyEvent key{};
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display, XK_Escape);
  for (const int type : {KeyPress, KeyRelease}) {
    key.type = type;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&key));
  }
  XFlush(display);
}

// A window may go away between finding it and answering it: not an error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: answer_messages TITLE -- PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const std::string title = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "answer_messages: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);

  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  std::set<Window> answered;
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      std::fprintf(stderr, "answer_messages: %s still ran after %lld s\n", argv[3],
                   static_cast<long long>(kTimeLimit.count()));
      XCloseDisplay(display);
      return 124;
    } else {
      // A box is pressed again while it stays: the first press may come
      // before the box takes keys.
      for (const Window box : MessageBoxes(display, child, title)) {
        PressEscape(display, box);
        answered.insert(box);
      }
      usleep(50 * 1000);
    }
  }
  XCloseDisplay(display);
  std::printf("answered %zu message boxes\n", answered.size());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
