// Measures how long a window keeps its user waiting while it works: starts
// PROGRAM, finds its top-level window by _NET_WM_PID, sends it a _NET_WM_PING
// every 10 ms (the question a window manager asks to tell a hung window) and
// prints three figures: the longest wait for an answer in milliseconds, the
// count of pings answered, and the longest wait of a ping still unanswered
// when the program ended (0 for none). A toolkit answers a ping only from its
// event loop, so a wait is a time in which the window handled no input.
//   window_probe -- PROGRAM [ARGUMENTS...]      (DISPLAY names the X server;
//                                                WINDOW_PROBE_TRACE=1 lists every answer)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPingInterval = std::chrono::milliseconds(10);

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Atoms {
  Atom protocols;
  Atom ping;
  Atom pid;
};

bool AnswersPings(Display* display, Window window, const Atoms& atoms) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  const bool found = std::find(protocols, protocols + count, atoms.ping) != protocols + count;
  XFree(protocols);
  return found;
}

long WindowPid(Display* display, Window window, const Atoms& atoms) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atoms.pid, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) != Success || data == nullptr) {
    return -1;
  }
  const long pid = items == 1 ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : -1;
  XFree(data);
  return pid;
}

// The child's top-level window that answers pings, or None while there is none.
Window FindWindow(Display* display, pid_t child, const Atoms& atoms) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
      0) {
    return None;
  }
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    if (WindowPid(display, children[i], atoms) == child &&
        AnswersPings(display, children[i], atoms)) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void SendPing(Display* display, Window window, const Atoms& atoms, long serial) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atoms.protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atoms.ping);
  event.xclient.data.l[1] = serial;  // the timestamp field, echoed back
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The window may go away between finding it and pinging it: not an error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--") != 0) {
    std::fprintf(stderr, "usage: window_probe -- PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_probe: cannot open display\n");
    return 1;
  }
  const Atoms atoms{XInternAtom(display, "WM_PROTOCOLS", False),
                    XInternAtom(display, "_NET_WM_PING", False),
                    XInternAtom(display, "_NET_WM_PID", False)};
  XSetErrorHandler(IgnoreErrors);
  // Answers come back to the root window, sent to those selecting structure events.
  XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
  XSync(display, False);

  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  const bool trace = std::getenv("WINDOW_PROBE_TRACE") != nullptr;
  Window window = None;
  std::map<long, Clock::time_point> waiting;  // pings sent and not yet answered
  std::vector<double> waits;
  long serial = 0;
  auto next_ping = Clock::now();
  int status = 0;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (window == None) window = FindWindow(display, child, atoms);
    const auto now = Clock::now();
    if (window != None && now >= next_ping) {
      waiting[++serial] = now;
      SendPing(display, window, atoms, serial);
      next_ping = now + kPingInterval;
    }
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage || static_cast<Atom>(event.xclient.data.l[0]) != atoms.ping) {
        continue;
      }
      const auto sent = waiting.find(event.xclient.data.l[1]);
      if (sent == waiting.end()) continue;
      waits.push_back(Milliseconds(Clock::now() - sent->second));
      if (trace) std::fprintf(stderr, "ping %ld: %.1f ms\n", sent->first, waits.back());
      waiting.erase(sent);
    }
    usleep(1000);
  }
  // A ping left unanswered when the program ended waited until then, unless
  // it was sent in the last intervals, which the ending itself may swallow.
  const auto end = Clock::now();
  double unanswered = 0;
  for (const auto& [number, sent] : waiting) {
    if (end - sent > 2 * kPingInterval) unanswered = std::max(unanswered, Milliseconds(end - sent));
  }
  XCloseDisplay(display);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "window_probe: %s did not end well\n", argv[2]);
    return 1;
  }
  if (window == None) {
    std::fprintf(stderr, "window_probe: no window of %s answered pings\n", argv[2]);
    return 1;
  }
  const double longest = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
  std::printf("%.1f %zu %.1f\n", longest, waits.size(), unanswered);
  return 0;
}
