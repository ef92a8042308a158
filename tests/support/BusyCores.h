#pragma once
// A loop that never rests on every core while it lives: a machine busy with
// other work, where the player's threads wait their turns.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class BusyCores {
 public:
  BusyCores() {
    for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core)
      m_loops.emplace_back([this] {
        while (!m_stop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    m_stop.store(true);
    for (std::thread& loop : m_loops) loop.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_loops;
};

}  // namespace testsupport
