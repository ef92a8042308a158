#pragma once
// user_data/Window.dat as the tests write and read it: the layout's 32 bytes
// (version 696, 5 fields: the client area's x, y, width, height and the
// maximised flag, no strings), written here as the table gives them.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>

namespace e2e {

// A point of the screen, in its dots.
struct ScreenPlace {
  int x = 0, y = 0;
  bool operator==(const ScreenPlace&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const ScreenPlace& place) {
  return out << place.x << "," << place.y;
}

// Window.dat with a 640 x 480 client area at `place`, not maximised.
inline void StoreWindowPlace(const std::filesystem::path& project, ScreenPlace place) {
  std::ofstream file(project / "user_data" / "Window.dat", std::ios::binary);
  for (const std::int32_t value : {696, 5, place.x, place.y, 640, 480, 0, 0})
    file.write(reinterpret_cast<const char*>(&value), sizeof value);
}

struct StoredWindow {
  ScreenPlace place;
  int width = 0, height = 0;
  bool maximised = false;
};
// Window.dat as the player wrote it; none unless it holds the layout's 32 bytes.
inline std::optional<StoredWindow> ReadStoredWindow(const std::filesystem::path& project) {
  std::ifstream file(project / "user_data" / "Window.dat", std::ios::binary);
  std::int32_t values[9] = {};
  file.read(reinterpret_cast<char*>(values), sizeof values);
  if (file.gcount() != 32 || values[0] != 696 || values[1] != 5) return std::nullopt;
  return StoredWindow{{values[2], values[3]}, values[4], values[5], values[6] == 1};
}

}  // namespace e2e
