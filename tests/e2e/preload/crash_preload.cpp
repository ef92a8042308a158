// Preloaded into the player (LD_PRELOAD) by the crash judge's tests: makes a
// real crash, or a slow present, once the file CRASH_PRELOAD_WHEN exists, in
// the way CRASH_PRELOAD_HOW names:
//   plain          a thread of the player's crashes (SIGSEGV);
//   heap           it crashes inside malloc_stats()'s output, the heap's lock held;
//   judge          it crashes, and so does every socket() from then on (the
//                  judge's own way to the server);
//   after-destroy  the player's next SDL_DestroyWindow crashes once it returns;
//   slow-present   the player's next present takes 1.5 s.
#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> armed{false};    // the file exists
std::atomic<bool> crashed{false};  // a crash was made
const char* how = "";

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

void* WatchForTheFile(void* when) {
  while (access(static_cast<const char*>(when), F_OK) != 0) usleep(5000);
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
  const char* when = getenv("CRASH_PRELOAD_WHEN");
  const char* mode = getenv("CRASH_PRELOAD_HOW");
  if (!when || !mode || strcmp(program_invocation_short_name, "zandrel") != 0) return;
  how = mode;
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, &WatchForTheFile, const_cast<char*>(when)) == 0) pthread_detach(watcher);
}

}  // namespace

extern "C" {

int socket(int domain, int type, int protocol) {
  if (Is("judge") && crashed.load()) Crash();
  static const auto next = Next<int (*)(int, int, int)>("socket");
  return next(domain, type, protocol);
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
  next(renderer);
}

}  // extern "C"
