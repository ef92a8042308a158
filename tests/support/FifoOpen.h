#pragma once
// Runs an open that must not wait for a FIFO's other end on a thread of its
// own, so that an open that does wait fails its test instead of hanging it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <type_traits>
#include <utility>

namespace testsupport {

template <typename Result>
struct FifoOpened {
  Result result;
  bool answered;  // false: it waited, and was let go by the FIFO's other end
};

// What `open` gives, within ten seconds; past them the FIFO is given both ends
// (an O_RDWR open is a reader and a writer alike), which lets the open go, so
// that the test ends either way.
template <typename Open>
auto OpenBesideFifo(const std::filesystem::path& fifo, Open open) -> FifoOpened<std::invoke_result_t<Open>> {
  auto pending = std::async(std::launch::async, std::move(open));
  if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return {pending.get(), true};
  const int otherEnd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  auto late = pending.get();
  if (otherEnd >= 0) close(otherEnd);
  return {std::move(late), false};
}

}  // namespace testsupport
