// Preloaded into the player (LD_PRELOAD) by the crash judge's tests: makes a
// real crash, or a slow present, once the file CRASH_PRELOAD_WHEN exists (and
// tells it has seen it by the file WHEN.armed), in the way CRASH_PRELOAD_HOW
// names:
//   plain          a thread of the player's crashes (SIGSEGV);
//   heap           it crashes inside malloc_stats()'s output, the heap's lock held;
//   judge          it crashes, and so does every socket() from then on (the
//                  judge's own way to the server);
//   log            the player crashes inside the write of a line that holds
//                  CRASH_PRELOAD_TEXT (the log's lock held);
//   log-held       the write of a line that holds CRASH_PRELOAD_TEXT is held
//                  while a thread crashes, and goes on once the judge has
//                  written its first line, which waits for it;
//   page-comes-back  a thread touches a page no one may touch, and the page
//                  is made usable as the crashed thread asks the judge (the
//                  fault goes away while the judge judges);
//   overflow-present  the player's next present (the main thread), and
//   overflow-frame-log  its next line of ZANDREL_FRAME_LOG (the drawing
//                  thread), write the thread's id to WHEN.tid, wait for the
//                  file WHEN.go and overflow the thread's stack;
//   after-destroy  the player's next SDL_DestroyWindow crashes once it returns;
//   slow-present   the player's next present takes 1.5 s;
//   held-present   the player's next present makes the file WHEN.held, waits
//                  for the file WHEN.go, and crashes;
//   held-create    the player's next SDL_CreateWindow makes the file
//                  WHEN.held, waits for the file WHEN.go, and crashes;
//   held-renderer  the player's first SDL_CreateRenderer makes the file
//                  WHEN.held, waits for the file WHEN.go, and goes on;
//   held-move      the player's first move of a window that shows
//                  (XMoveWindow) makes the file WHEN.held, waits for the file
//                  WHEN.go, and goes on: once the move is sent to the server
//                  it makes the file WHEN.sent;
//   held-moves     as held-move, and the player's next move of that window,
//                  once sent, makes the file WHEN.resent and waits for the
//                  file WHEN.goon.
//   failed-connect  a connect to the X server that Xlib's opening of a
//                  display makes, and that fails, crashes on its thread;
//   failed-connect-other  such a connect starts a thread that crashes, and
//                  waits for its end there;
//   held-connect   such a connect that succeeds makes the file WHEN.held,
//                  waits for the file WHEN.go, and crashes;
//   held-state     preloaded into a window manager instead: its next write of
//                  a window's _NET_WM_STATE makes the file WHEN.held and
//                  waits for the file WHEN.go, as a busy one tells a state it
//                  has already carried out late.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> armed{false};       // the file exists
std::atomic<bool> crashed{false};     // a crash was made
std::atomic<bool> judged{false};      // log-held: the judge wrote its first line
std::atomic<bool> logWritten{false};  // log-held: the held line is written
std::atomic<bool> logHeld{false};     // log-held: a line's writing is held
thread_local bool faulting = false;   // page-comes-back: this thread has faulted
thread_local bool connecting = false;  // the thread is in xcb's opening of a display
void* forbiddenPage = nullptr;
const char* how = "";
const char* when = "";

bool Is(const char* mode) { return strcmp(how, mode) == 0; }

[[noreturn]] void Crash() {
  crashed = true;
  for (;;) *static_cast<volatile int*>(nullptr) = 0;
}

ssize_t CrashingWrite(void*, const char*, size_t) { Crash(); }

// glibc's malloc_stats() writes to stderr holding each arena's lock: stderr
// made a stream whose write crashes stops it there. An allocator that writes
// elsewhere (a sanitizer's) leaves the crash to after it.
[[noreturn]] void CrashHoldingTheHeap() {
  cookie_io_functions_t crashing{};
  crashing.write = &CrashingWrite;
  if (FILE* stream = fopencookie(nullptr, "w", crashing)) {
    setvbuf(stream, nullptr, _IONBF, 0);
    stderr = stream;
  }
  malloc_stats();
  Crash();
}

void WaitForFile(const char* path) {
  while (access(path, F_OK) != 0) usleep(5000);
}

void WaitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) usleep(1000);
}

void TouchAForbiddenPage() {
  forbiddenPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  crashed = true;
  faulting = true;
  *static_cast<volatile int*>(forbiddenPage) = 1;
}

std::string Beside(const char* suffix) { return std::string(when) + suffix; }

void MakeFileBeside(const char* suffix) { close(open(Beside(suffix).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); }

// Without end, as the overflow it makes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Deeper(int depth) {
  volatile char room[512];
  room[0] = static_cast<char>(depth);
  return Deeper(depth + 1) + room[0];  // no tail call: each call keeps its frame
}
#pragma GCC diagnostic pop

// The test follows this thread (ptrace) from the moment it knows its id.
[[noreturn]] void OverflowOnceFollowed() {
  FILE* tid = fopen(Beside(".tid.part").c_str(), "w");
  fprintf(tid, "%d\n", gettid());
  fclose(tid);
  rename(Beside(".tid.part").c_str(), Beside(".tid").c_str());
  WaitForFile(Beside(".go").c_str());
  Deeper(0);
  abort();
}

// The present is held where the test can act on the window or the server
// with the main thread stopped (no event read, no request sent), then crashes.
[[noreturn]] void HoldThenCrash() {
  MakeFileBeside(".held");
  WaitForFile(Beside(".go").c_str());
  Crash();
}

void* CrashThread(void*) { Crash(); }

// A failed connect of a display's opening: the crash inside it, on this
// thread or on another while this one is still in it.
void CrashInFailedConnect() {
  if (Is("failed-connect")) Crash();
  pthread_t crashing;
  if (pthread_create(&crashing, nullptr, &CrashThread, nullptr) != 0) Crash();
  for (;;) pause();
}

bool ToAnXServer(const struct sockaddr* address) {
  const auto* local = reinterpret_cast<const sockaddr_un*>(address);
  return address->sa_family == AF_UNIX && memmem(local->sun_path, sizeof local->sun_path, ".X11-unix", 9);
}

void* WatchForTheFile(void*) {
  WaitForFile(when);
  armed = true;
  MakeFileBeside(".armed");
  if (Is("heap")) CrashHoldingTheHeap();
  if (Is("plain") || Is("judge")) Crash();
  if (Is("page-comes-back")) TouchAForbiddenPage();
  if (Is("log-held")) {
    WaitFor(logHeld);
    Crash();
  }
  return nullptr;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Start() {
  const char* file = getenv("CRASH_PRELOAD_WHEN");
  const char* mode = getenv("CRASH_PRELOAD_HOW");
  if (!file || !mode) return;
  how = mode;
  if (!Is("held-state") && strcmp(program_invocation_short_name, "zandrel") != 0) {
    how = "";
    return;
  }
  when = file;
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, &WatchForTheFile, nullptr) == 0) pthread_detach(watcher);
}

}  // namespace

extern "C" {

int socket(int domain, int type, int protocol) {
  if (Is("judge") && crashed.load()) Crash();
  static const auto next = Next<int (*)(int, int, int)>("socket");
  return next(domain, type, protocol);
}

// Xlib opens a display through one of these.
void* xcb_connect(const char* name, int* screen) {
  static const auto next = Next<void* (*)(const char*, int*)>("xcb_connect");
  connecting = true;
  void* made = next(name, screen);
  connecting = false;
  return made;
}

void* xcb_connect_to_display_with_auth_info(const char* name, void* auth, int* screen) {
  static const auto next = Next<void* (*)(const char*, void*, int*)>("xcb_connect_to_display_with_auth_info");
  connecting = true;
  void* made = next(name, auth, screen);
  connecting = false;
  return made;
}

int connect(int descriptor, const struct sockaddr* address, socklen_t length) {
  static const auto next = Next<int (*)(int, const struct sockaddr*, socklen_t)>("connect");
  const int made = next(descriptor, address, length);
  if (!connecting || !armed.load() || !ToAnXServer(address)) return made;
  if (made != 0 && (Is("failed-connect") || Is("failed-connect-other"))) CrashInFailedConnect();
  if (made == 0 && Is("held-connect")) HoldThenCrash();
  return made;
}

// A line of the log that holds CRASH_PRELOAD_TEXT, whether the player writes
// it through a stream (fwrite, then its fclose) or a descriptor (write).
bool HoldsTheText(const void* data, size_t size) {
  static const char* text = getenv("CRASH_PRELOAD_TEXT");
  return armed.load() && text && memmem(data, size, text, strlen(text));
}

// log-held: held until the judge has written, and told once written.
void HoldTheLine() {
  logHeld = true;
  WaitFor(judged);
}

ssize_t write(int descriptor, const void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  // The crashed thread's handler asks the judge by a write.
  if (Is("page-comes-back") && faulting) mprotect(forbiddenPage, 4096, PROT_READ | PROT_WRITE);
  const bool line = HoldsTheText(data, size);
  if (line && Is("log")) Crash();
  if (line && Is("log-held")) HoldTheLine();
  const ssize_t wrote = next(descriptor, data, size);
  if (line && Is("log-held")) logWritten = true;
  return wrote;
}

std::atomic<FILE*> heldStream{nullptr};

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static const auto next = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  const bool line = HoldsTheText(data, size * count);
  if (line && Is("log")) Crash();
  if (line && Is("log-held")) {
    HoldTheLine();
    heldStream = stream;
  }
  return next(data, size, count, stream);
}

int fclose(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fclose");
  const int closed = next(stream);
  if (stream && heldStream.load() == stream) logWritten = true;
  return closed;
}

// The judge's lines go out by writev; its first waits for the held line's writing.
ssize_t writev(int descriptor, const struct iovec* parts, int count) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const ssize_t wrote = next(descriptor, parts, count);
  if (Is("log-held") && crashed.load() && !judged.exchange(true)) WaitFor(logWritten);
  return wrote;
}

FILE* fopen(const char* path, const char* mode) {
  static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
  if (Is("overflow-frame-log") && armed.load() && strstr(path, "frames.log")) OverflowOnceFollowed();
  return next(path, mode);
}

void SDL_DestroyWindow(void* window) {
  static const auto next = Next<void (*)(void*)>("SDL_DestroyWindow");
  next(window);
  if (Is("after-destroy") && armed.load()) Crash();
}

void* SDL_CreateWindow(const char* title, int x, int y, int width, int height, unsigned flags) {
  static const auto next = Next<void* (*)(const char*, int, int, int, int, unsigned)>("SDL_CreateWindow");
  if (Is("held-create") && armed.load()) HoldThenCrash();
  return next(title, x, y, width, height, flags);
}

void* SDL_CreateRenderer(void* window, int index, unsigned flags) {
  static const auto next = Next<void* (*)(void*, int, unsigned)>("SDL_CreateRenderer");
  static std::atomic<bool> held{false};
  if (Is("held-renderer") && armed.load() && !held.exchange(true)) {
    MakeFileBeside(".held");
    WaitForFile(Beside(".go").c_str());
  }
  return next(window, index, flags);
}

void SDL_RenderPresent(void* renderer) {
  static const auto next = Next<void (*)(void*)>("SDL_RenderPresent");
  static std::atomic<bool> slowed{false};
  if (Is("slow-present") && armed.load() && !slowed.exchange(true)) usleep(1500 * 1000);
  if (Is("held-present") && armed.load()) HoldThenCrash();
  if (Is("overflow-present") && armed.load()) OverflowOnceFollowed();
  next(renderer);
}

int XMoveWindow(Display* display, Window window, int x, int y) {
  static const auto next = Next<int (*)(Display*, Window, int, int)>("XMoveWindow");
  static std::atomic<int> held{0};
  // Asked on a connection of its own: the player's requests keep their numbers.
  static Display* own = Is("held-move") || Is("held-moves") ? XOpenDisplay(nullptr) : nullptr;
  XWindowAttributes attributes{};
  if (!own || !armed.load() || !XGetWindowAttributes(own, window, &attributes) || attributes.map_state != IsViewable)
    return next(display, window, x, y);
  const int move = ++held;
  if (move == 1) {
    MakeFileBeside(".held");
    WaitForFile(Beside(".go").c_str());
  }
  const int result = next(display, window, x, y);
  XFlush(display);
  if (move == 1) MakeFileBeside(".sent");
  if (move == 2 && Is("held-moves")) {
    MakeFileBeside(".resent");
    WaitForFile(Beside(".goon").c_str());
  }
  return result;
}

int XChangeProperty(Display* display, Window window, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int count) {
  static const auto next =
      Next<int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int)>("XChangeProperty");
  static std::atomic<bool> held{false};
  if (Is("held-state") && armed.load() && property == XInternAtom(display, "_NET_WM_STATE", True) &&
      !held.exchange(true)) {
    MakeFileBeside(".held");
    WaitForFile(Beside(".go").c_str());
  }
  return next(display, window, property, type, format, mode, data, count);
}

}  // extern "C"
