// Preloaded into the player (LD_PRELOAD) by the crash judge's tests: makes a
// real crash, or a slow present, once the file CRASH_PRELOAD_WHEN exists, in
// the way CRASH_PRELOAD_HOW names:
//   plain          a thread of the player's crashes (SIGSEGV);
//   heap           it crashes inside malloc_stats()'s output, the heap's lock held;
//   judge          it crashes, and so does every socket() from then on (the
//                  judge's own way to the server);
//   log            the player crashes inside the fwrite of a line that holds
//                  CRASH_PRELOAD_TEXT (the log's lock held);
//   after-destroy  the player's next SDL_DestroyWindow crashes once it returns;
//   slow-present   the player's next present takes 1.5 s;
//   held-present   the player's next present makes the file WHEN.held, waits
//                  for the file WHEN.go, and crashes.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> armed{false};    // the file exists
std::atomic<bool> crashed{false};  // a crash was made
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

std::string Beside(const char* suffix) { return std::string(when) + suffix; }

// The present is held where the test can act on the window or the server
// with the main thread stopped (no event read, no request sent), then crashes.
[[noreturn]] void HoldThenCrash() {
  close(open(Beside(".held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  WaitForFile(Beside(".go").c_str());
  Crash();
}

void* WatchForTheFile(void*) {
  WaitForFile(when);
  armed = true;
  if (Is("heap")) CrashHoldingTheHeap();
  if (Is("plain") || Is("judge")) Crash();
  return nullptr;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Start() {
  const char* file = getenv("CRASH_PRELOAD_WHEN");
  const char* mode = getenv("CRASH_PRELOAD_HOW");
  if (!file || !mode || strcmp(program_invocation_short_name, "zandrel") != 0) return;
  how = mode;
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

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static const auto next = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  static const char* text = getenv("CRASH_PRELOAD_TEXT");
  if (Is("log") && armed.load() && text && memmem(data, size * count, text, strlen(text))) Crash();
  return next(data, size, count, stream);
}

void SDL_DestroyWindow(void* window) {
  static const auto next = Next<void (*)(void*)>("SDL_DestroyWindow");
  next(window);
  if (Is("after-destroy") && armed.load()) Crash();
}

void SDL_RenderPresent(void* renderer) {
  static const auto next = Next<void (*)(void*)>("SDL_RenderPresent");
  static std::atomic<bool> slowed{false};
  if (Is("slow-present") && armed.load() && !slowed.exchange(true)) usleep(1500 * 1000);
  if (Is("held-present") && armed.load()) HoldThenCrash();
  next(renderer);
}

}  // extern "C"
