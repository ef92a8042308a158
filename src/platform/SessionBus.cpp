#include "platform/SessionBus.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// The user's bus where the login manager puts it, as libdbus itself looks for it.
std::string UserBusAddress() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
  std::error_code error;
  if (!std::filesystem::is_socket(socket, error)) return {};
  return "unix:path=" + socket.string();
}

}  // namespace

void KeepSessionBusFromAutolaunching() {
  const char* named = std::getenv(kAddressVariable);
  if (named && *named) return;
  const std::string userBus = UserBusAddress();
  // libdbus refuses an address of an unknown kind at once, without forking.
  setenv(kAddressVariable, userBus.empty() ? "disabled:" : userBus.c_str(), 1);
}

}  // namespace platform
