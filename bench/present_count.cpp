// Not a benchmark of its own: present_rate.sh preloads it into the player.
// Counts the player's presents, and keeps the count written in the file
// PRESENT_COUNT_FILE names, a number rewritten in place every 100 ms.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> presents{0};

void* WriteTheCount(void* file) {
  const int out = static_cast<int>(reinterpret_cast<long>(file));
  for (;; usleep(100 * 1000)) {
    char line[32];
    const int length = snprintf(line, sizeof line, "%20ld\n", presents.load());
    (void)pwrite(out, line, static_cast<size_t>(length), 0);
  }
}

__attribute__((constructor)) void Start() {
  const char* path = getenv("PRESENT_COUNT_FILE");
  const int out = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  pthread_t writer;
  if (out >= 0 &&
      pthread_create(&writer, nullptr, &WriteTheCount, reinterpret_cast<void*>(static_cast<long>(out))) == 0)
    pthread_detach(writer);
}

}  // namespace

extern "C" void SDL_RenderPresent(void* renderer) {
  static const auto next = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  next(renderer);
  presents.fetch_add(1);
}
