#pragma once
// The player started through a shell's line, as a person starts it from a
// terminal: a program before it (`prlimit --nofile=8`), redirections after.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace e2e {

// A script in `folder` that starts the player so, with the arguments it is given.
inline std::string ProgramStartedAs(const std::filesystem::path& folder, const std::string& before,
                                    const std::string& redirections) {
  const std::filesystem::path script = folder / "started-as.sh";
  std::ofstream(script) << "#!/bin/sh\nexec " << before << " '" << ZANDREL_PROGRAM << "' \"$@\" " << redirections
                        << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script.string();
}

// The environment a person's start has on the tests' X server: SDL picks
// its driver and renderer, and no trace nor frame log holds a descriptor.
inline void StartAsAPersonDoes(std::map<std::string, std::string>& env) {
  for (const char* name :
       {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "ZANDREL_TRACE", "ZANDREL_FRAME_LOG"})
    env.erase(name);
}

}  // namespace e2e
