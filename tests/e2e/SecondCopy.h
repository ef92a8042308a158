#pragma once
// A second copy of the sample project started beside a running one, as a
// user starting the game again does.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/ChildProcess.h"

namespace e2e {

// `env` for a copy run in `folder` with a frame log and trace of its own,
// answering `answer` to the double-start question (no answer when empty).
inline std::map<std::string, std::string> CopyEnvironmentIn(const std::filesystem::path& folder,
                                                            std::map<std::string, std::string> env,
                                                            const std::string& answer) {
  env["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
  env["ZANDREL_TRACE"] = (folder / "trace.txt").string();
  if (!answer.empty()) {
    std::ofstream(folder / "answers.txt") << "button " << answer << "\n";
    env["ZANDREL_ANSWERS"] = (folder / "answers.txt").string();
  }
  return env;
}

// Starts a second copy of the sample, headless, in `folder`, answering Yes
// to the question whether to end the running copy, then playing three
// frames into its own frames.log and trace.txt; `env` is the running copy's.
inline pid_t StartSecondCopyAnsweringYes(const std::filesystem::path& folder, std::map<std::string, std::string> env) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(SAMPLE_PROJECT_DIR, folder, std::filesystem::copy_options::recursive);
  std::ofstream(folder / "answers.txt") << "button YES\n";
  env["ZANDREL_HEADLESS"] = "1";
  env["ZANDREL_ANSWERS"] = (folder / "answers.txt").string();
  env["ZANDREL_FRAMES"] = "3";
  env["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
  env["ZANDREL_TRACE"] = (folder / "trace.txt").string();
  return testsupport::StartProgram(ZANDREL_PROGRAM, "", folder, env);
}

}  // namespace e2e
