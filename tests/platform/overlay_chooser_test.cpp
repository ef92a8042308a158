// The file chooser from the keyboard: the list's caret keys, and whole
// dialogs driven by keys alone as a player without a mouse drives them.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Harness.h"
#include "platform/input/VirtualKeys.h"
#include "platform/overlay/FileChooser.h"
#include "platform/overlay/ListKeys.h"
#include "support/TempDir.h"

namespace {

using platform::overlay::ListKeyTarget;

TEST(OverlayListKeys, KeysMoveTheCaretWithinTheList) {
  const std::vector<std::string> entries = {"..\\", "sub\\", "alpha", "beta", "Bravo", "c", "d", "e"};
  constexpr int kNone = -1, kLast = 7;
  const struct {
    int caret, rows, key;
    std::optional<int> target;
  } cases[] = {
      {kNone, 4, VK_DOWN, 0},
      {2, 4, VK_DOWN, 3},
      {kLast, 4, VK_DOWN, kLast},
      {kNone, 4, VK_UP, 0},
      {3, 4, VK_UP, 2},
      {0, 4, VK_UP, 0},
      {5, 4, VK_HOME, 0},
      {kNone, 4, VK_END, kLast},
      {6, 4, VK_PRIOR, 3},
      {1, 4, VK_PRIOR, 0},
      {kNone, 4, VK_NEXT, 3},
      {2, 4, VK_NEXT, 5},
      {6, 4, VK_NEXT, kLast},
      {2, 1, VK_NEXT, 3},  // a list of one row pages by one
      {kNone, 4, VK_SPACE, 0},
      {4, 4, VK_SPACE, 4},
      {kNone, 4, 'B', 3},
      {3, 4, 'B', 4},
      {4, 4, 'B', 3},  // without regard to case, wrapping
      {1, 4, 'S', 1},
      {5, 4, 'Z', 5},
      {kNone, 4, 'Z', kNone},
      {2, 4, VK_RETURN, std::nullopt},
      {2, 4, VK_TAB, std::nullopt},
      {2, 4, VK_BACK, std::nullopt},
      {2, 4, VK_ESCAPE, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListKeyTarget(entries, c.caret, c.rows, c.key), c.target)
        << "key " << c.key << " from " << c.caret << " showing " << c.rows;
  EXPECT_EQ(ListKeyTarget({}, kNone, 4, VK_DOWN), std::nullopt);
}

// Keys as the answer script presses them on the open dialog of FREE PLAY:
// the name box has the focus first; three Tabs (Open, Cancel, the list)
// reach the list.
class ChooserByKeys : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};

  void SetUp() override {
    for (const char* file :
         {"data/stg4/alpha.stg4_100", "data/stg4/beta.stg4_100", "data/stg4/bravo.rpl4_100", "data/stg4/omega.stg4_100",
          "data/stg4/skip.txt", "data/stg4/sub/inner.stg4_100", "data/zulu.stg4_100"})
      dir.Write(file, "x");
  }
  void TearDown() override { platform::SetHarnessForTesting(platform::HarnessSettings{}); }

  // The file chosen, relative to the test's folder; empty when cancelled.
  std::string Choose(const std::string& answers, bool save = false) {
    // A script is read once for its name: each run has its own.
    const std::string script = (dir / ("answers" + std::to_string(++m_runs) + ".txt")).string();
    std::ofstream(script) << answers;
    platform::HarnessSettings settings;
    settings.headless = true;
    settings.answerScript = script;
    platform::SetHarnessForTesting(settings);
    platform::overlay::FileChooserRequest request;
    request.save = save;
    request.title = "open";
    request.folder = "data\\stg4\\";
    request.filters = {{"StageFile", "*.stg4_*;*.rpl4_*"}};
    request.mustExist = !save;
    const auto chosen = platform::overlay::ChooseFiles(request);
    if (!chosen || chosen->size() != 1) return "";
    const std::string root = dir.Path().string() + "/";
    return chosen->front().starts_with(root) ? chosen->front().substr(root.size()) : chosen->front();
  }

 private:
  int m_runs = 0;
};

std::string Keys(std::initializer_list<const char*> names) {
  std::string lines;
  for (const char* name : names) lines += std::string("key ") + name + "\n";
  return lines;
}

TEST_F(ChooserByKeys, ListKeysSelectAndEnterOpensOrGoesIn) {
  // The list: ..\, sub\, alpha, beta, bravo, omega.
  const struct {
    const char* what;
    std::string answers;
    const char* chosen;
  } cases[] = {
      {"arrows", Keys({"TAB", "TAB", "TAB", "DOWN", "DOWN", "DOWN", "RETURN"}), "data/stg4/alpha.stg4_100"},
      {"end and up", Keys({"TAB", "TAB", "TAB", "END", "UP", "RETURN"}), "data/stg4/bravo.rpl4_100"},
      {"pages", Keys({"TAB", "TAB", "TAB", "NEXT", "RETURN"}), "data/stg4/omega.stg4_100"},
      {"pages back", Keys({"TAB", "TAB", "TAB", "NEXT", "PRIOR", "DOWN", "DOWN", "RETURN"}),
       "data/stg4/alpha.stg4_100"},
      {"letters", Keys({"TAB", "TAB", "TAB", "B", "B", "RETURN"}), "data/stg4/bravo.rpl4_100"},
      {"a letter is not the Open button's", Keys({"TAB", "TAB", "TAB", "O", "RETURN"}), "data/stg4/omega.stg4_100"},
      {"a selected file fills the name box", Keys({"TAB", "TAB", "TAB", "B", "TAB", "RETURN"}),
       "data/stg4/beta.stg4_100"},
      {"into a folder", Keys({"TAB", "TAB", "TAB", "DOWN", "DOWN", "RETURN", "END", "RETURN"}),
       "data/stg4/sub/inner.stg4_100"},
      {"back out of it", Keys({"TAB", "TAB", "TAB", "DOWN", "DOWN", "RETURN", "BACK", "DOWN", "RETURN"}),
       "data/stg4/alpha.stg4_100"},
      {"backspace to the parent", Keys({"TAB", "TAB", "TAB", "BACK", "END", "RETURN"}), "data/zulu.stg4_100"},
      {"space selects the first", Keys({"TAB", "TAB", "TAB", "SPACE", "RETURN", "END", "RETURN"}),
       "data/zulu.stg4_100"},
  };
  for (const auto& c : cases) EXPECT_EQ(Choose(c.answers), c.chosen) << c.what;
}

// A name holding a '\' is not listed: its stored path would take it for a
// separator, and the file chosen could not be opened.
TEST_F(ChooserByKeys, ANameHoldingABackslashIsLeftOut) {
  dir.Write("data/stg4/a\\b.stg4_100", "x");
  EXPECT_EQ(Choose(Keys({"TAB", "TAB", "TAB", "DOWN", "DOWN", "DOWN", "RETURN"})), "data/stg4/alpha.stg4_100");
}

// After the not-found box (opening) and the folder-not-found box (saving)
// the name box has the focus with its text selected: what is typed next
// replaces the wrong name.
TEST_F(ChooserByKeys, AfterAnErrorBoxTypingReplacesTheName) {
  EXPECT_EQ(Choose("text nothere.stg4_100\nkey RETURN\nbutton OK\ntext alpha.stg4_100\nkey RETURN\n"),
            "data/stg4/alpha.stg4_100");
  EXPECT_EQ(Choose("text nothere/x.stg4_100\nkey RETURN\nbutton OK\ntext new.stg4_100\nkey RETURN\n", true),
            "data/stg4/new.stg4_100");
}

}  // namespace
