/*
 * Runs OpenFileDialog and SaveFileDialog headless, with the harness feeding each answer line
 * ("file ...", "button ...") in turn to the dialog and to any message box it raises. Each fixture
 * starts with a temporary project holding one stage file and one old replay. Answers writes a new
 * script and points the harness at it. A chosen file comes back as 1 with a full, normalized path
 * in the buffer. A cancel or a refused choice comes back as 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/util/Text.h"
#include "library/window/FileDialog.h"
#include "platform/Harness.h"
#include "platform/MessageBox.h"
#include "support/HarnessScope.h"
#include "support/TempDir.h"

namespace {

// Each filter is a display name followed by its pattern, each ending in NUL; the literal's own
// terminator adds the final NUL that ends the list.
const char kReplayFilter[] = "ReplayFile ( *.rpl4_* )\0*.rpl4_*\0";
const char kStageFilter[] = "StageFile ( *.stg4_*;*.rpl4_* )\0*.stg4_*;*.rpl4_*\0";

// A project folder of its own, with the answers given, headless.
class FileDialogs : public ::testing::Test {
 protected:
  FileDialogs() : m_dir(true) {
    m_dir.Write("data/stg4/a.stg4_100", "x");
    m_dir.Write("user_data/rpl4/old.rpl4_100", "x");
  }

  void Answers(const std::vector<std::string>& lines) {
    // The counter gives each script its own name (answers1.txt, answers2.txt), so a test that sets
    // answers twice writes a fresh file instead of rewriting the first.
    const std::filesystem::path file = m_dir / ("answers" + std::to_string(++m_scripts) + ".txt");
    std::ofstream out(file);
    for (const std::string& line : lines) out << line << "\n";
    // Closing flushes the lines before the harness is told to read the file.
    out.close();
    platform::HarnessSettings settings;
    settings.headless = true;
    settings.answerScript = file.string();
    m_harness.Use(settings);
  }

  // Gives the absolute path under the temporary folder, so relative names the dialog resolves can
  // be compared exactly; for example, Full("data/stg4") is the folder part of a multi-file result.
  std::string Full(const std::string& relative) const { return (m_dir.Path() / relative).lexically_normal().string(); }

  int Save(char* buffer) {
    return SaveFileDialog(nullptr, buffer, "user_data\\rpl4\\", "save", kReplayFilter, "rpl4_*", true);
  }

  testsupport::TempDir m_dir;
  testsupport::HarnessScope m_harness;
  int m_scripts = 0;
};

TEST_F(FileDialogs, OpenReturnsTheChosenFileAsAFullPath) {
  Answers({"file data\\stg4\\a.stg4_100"});
  char buffer[MAX_PATH];
  std::vector<std::string> chosen;
  // Captured so the test can check that the dialog leaves the working directory as it found it.
  const auto before = std::filesystem::current_path();
  ASSERT_EQ(
      OpenFileDialog(nullptr, buffer, MAX_PATH, "data\\stg4\\", "open", kStageFilter, "stg4_*;rpl4_*", true, &chosen),
      1);
  EXPECT_EQ(std::string(buffer), Full("data/stg4/a.stg4_100"));
  EXPECT_EQ(chosen, std::vector<std::string>{Full("data/stg4/a.stg4_100")});
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// Several files of one folder: the buffer holds the folder and each name, and
// the list each as folder\name, in the order they were named.
TEST_F(FileDialogs, SeveralFilesComeBackAsTheirFolderAndNames) {
  m_dir.Write("data/stg4/b.stg4_100", "x");
  Answers({"file data\\stg4\\ \"b.stg4_100\" \"a.stg4_100\""});
  char buffer[MAX_PATH];
  std::vector<std::string> chosen;
  ASSERT_EQ(OpenFileDialog(nullptr, buffer, MAX_PATH, "data\\stg4\\", "open", kStageFilter, "", true, &chosen), 1);
  const std::string folder = Full("data/stg4");
  EXPECT_EQ(chosen, (std::vector<std::string>{folder + "\\b.stg4_100", folder + "\\a.stg4_100"}));
  // The expected buffer is the folder, a NUL, each name followed by a NUL, and one more NUL. It is
  // compared by length because a plain std::string(buffer) would stop at the first NUL.
  const std::string packed = folder + '\0' + "b.stg4_100" + '\0' + "a.stg4_100" + '\0' + '\0';
  EXPECT_EQ(std::string(buffer, packed.size()), packed);
}

TEST_F(FileDialogs, SeveralFilesEdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int bufferSize;
    int result;
    std::vector<std::string> chosen;
  } cases[] = {
      {"one quoted name is its full path",
       {"file data/stg4 \"a.stg4_100\""},
       MAX_PATH,
       1,
       {Full("data/stg4/a.stg4_100")}},
      {"a missing name refuses the choice",
       {"file data/stg4 \"a.stg4_100\" \"none\"", "button OK", "button CANCEL"},
       MAX_PATH,
       0,
       {}},
      {"a name in another folder refuses the choice",
       {"file data \"stg4/a.stg4_100\" \"stg4/b.stg4_100\"", "button OK", "button CANCEL"},
       MAX_PATH,
       0,
       {}},
      {"a list longer than the buffer is a cancel", {"file data/stg4 \"a.stg4_100\" \"b.stg4_100\""}, 24, 0, {}},
  };
  // b must exist for the refused cases to fail for the reason their names give, not because a file
  // is missing. Each refusal answers the box with OK and then cancels the reopened dialog.
  m_dir.Write("data/stg4/b.stg4_100", "x");
  for (const Case& c : cases) {
    Answers(c.answers);
    // In the last case 24 bytes cannot hold the packed list, so the call returns 0 with no box, as
    // its script has no button.
    std::vector<char> buffer(static_cast<size_t>(c.bufferSize));
    std::vector<std::string> chosen;
    EXPECT_EQ(
        OpenFileDialog(nullptr, buffer.data(), c.bufferSize, "data\\stg4\\", "open", kStageFilter, "", true, &chosen),
        c.result)
        << c.name;
    EXPECT_EQ(chosen, c.chosen) << c.name;
  }
}

TEST_F(FileDialogs, OpenRefusesAMissingFileAndCancelReturnsZero) {
  Answers({"file data/stg4/none.stg4_100", "button OK", "button CANCEL"});
  char buffer[MAX_PATH] = "keep";
  EXPECT_EQ(OpenFileDialog(nullptr, buffer, MAX_PATH, "data\\stg4\\", "open", kReplayFilter, "", false, nullptr), 0);
  // After a cancel the buffer is emptied even though it held "keep".
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(FileDialogs, SavingOverAFileAsksFirst) {
  char buffer[MAX_PATH] = "";
  // NO to the overwrite question goes back to the dialog, which the CANCEL then ends. In the
  // second call, YES accepts the existing file.
  Answers({"file user_data/rpl4/old.rpl4_100", "button NO", "button CANCEL"});
  EXPECT_EQ(Save(buffer), 0);
  Answers({"file user_data/rpl4/old.rpl4_100", "button YES"});
  ASSERT_EQ(Save(buffer), 1);
  EXPECT_EQ(std::string(buffer), Full("user_data/rpl4/old.rpl4_100"));
}

TEST_F(FileDialogs, SavingANewFileNeedsNoFileThereAndAsksNothing) {
  char buffer[MAX_PATH] = "";
  Answers({"file user_data/rpl4/new.rpl4_100", "button YES"});
  ASSERT_EQ(Save(buffer), 1);
  EXPECT_EQ(std::string(buffer), Full("user_data/rpl4/new.rpl4_100"));
  // The Yes was not taken by a question: the next box gets it.
  EXPECT_EQ(platform::ShowMessageBox("q", "c", MB_YESNO), IDYES);
}

TEST_F(FileDialogs, SavingIntoAMissingFolderIsRefused) {
  char buffer[MAX_PATH] = "";
  Answers({"file nowhere/new.rpl4_100", "button OK", "button CANCEL"});
  EXPECT_EQ(Save(buffer), 0);
}

// A name the buffer cannot hold is a cancel that the user is told of: the
// box takes the OK, so the question after it gets the Yes.
TEST_F(FileDialogs, SavingANameTooLongForTheBufferIsToldInABox) {
  char buffer[MAX_PATH] = "";
  // 240 characters plus the folder path exceed MAX_PATH - 1, so the name and its terminator cannot
  // fit.
  const std::string name = "user_data/rpl4/" + std::string(240, 'n') + ".rpl4_100";
  ASSERT_GT(Full(name).size(), static_cast<size_t>(MAX_PATH - 1));
  Answers({"file " + name, "button OK", "button YES"});
  EXPECT_EQ(Save(buffer), 0);
  EXPECT_EQ(platform::ShowMessageBox("q", "c", MB_YESNO), IDYES);
}

TEST_F(FileDialogs, HeadlessWithoutAnAnswerCancels) {
  Answers({});
  // An empty script gives no answer, so the dialog cancels even with a name offered in the buffer.
  char buffer[MAX_PATH] = "offered.rpl4_100";
  EXPECT_EQ(Save(buffer), 0);
}

}  // namespace
