#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Messages.h"

namespace {

// A box that cannot be shown takes the button that changes nothing, and says
// it was unseen; one that was shown returns its button.
TEST(MessageBox, UnshownBoxTakesTheChoiceThatChangesNothing) {
  const struct {
    UINT type;
    int answer;
  } cases[] = {{MB_YESNO, IDNO},
               {MB_YESNOCANCEL, IDCANCEL},
               {MB_OKCANCEL, IDCANCEL},
               {MB_RETRYCANCEL, IDCANCEL},
               {MB_OK | MB_ICONERROR, IDOK}};
  platform::SetMessageBoxSink([](std::string_view, std::string_view, UINT) { return 0; });
  for (const auto& c : cases) {
    const platform::BoxAnswer answer = platform::AskMessageBox("text", "caption", c.type);
    EXPECT_EQ(answer.id, c.answer) << c.type;
    EXPECT_TRUE(answer.unseen) << c.type;
  }
  platform::SetMessageBoxSink([](std::string_view, std::string_view, UINT) { return IDYES; });
  const platform::BoxAnswer shown = platform::AskMessageBox("text", "caption", MB_YESNO);
  EXPECT_EQ(shown.id, IDYES);
  EXPECT_FALSE(shown.unseen);
  platform::SetMessageBoxSink(nullptr);
}

// A thread that posted itself a quit again, as a loop giving up on one does,
// is ending: its box is not put before the person, who is closing the program.
TEST(MessageBox, AnEndingThreadAsksNoOne) {
  int shown = 0;
  platform::SetMessageBoxSink([&shown](std::string_view, std::string_view, UINT) { return ++shown, IDYES; });
  platform::BoxAnswer beforeQuit{}, afterQuit{};
  std::thread worker([&] {
    beforeQuit = platform::AskMessageBox("text", "caption", MB_YESNO);
    PostQuitMessage(0);
    afterQuit = platform::AskMessageBox("text", "caption", MB_YESNO);
  });
  worker.join();
  platform::SetMessageBoxSink(nullptr);
  EXPECT_EQ(beforeQuit.id, IDYES);
  EXPECT_EQ(afterQuit.id, IDNO);
  EXPECT_TRUE(afterQuit.unseen);
  EXPECT_EQ(shown, 1);
}

// Once the close is asked for, no box is put before the person: each takes
// the answer that declines, a choice of the close's, not an unseen box's.
TEST(MessageBox, ABoxAskedForAfterTheCloseIsRefused) {
  int shown = 0;
  bool closeAsked = false;
  platform::SetMessageBoxSink([&shown](std::string_view, std::string_view, UINT) { return ++shown, IDYES; });
  platform::SetBoxRefusal([&closeAsked] { return closeAsked; });
  const platform::BoxAnswer before = platform::AskMessageBox("text", "caption", MB_YESNO);
  closeAsked = true;
  const platform::BoxAnswer after = platform::AskMessageBox("text", "caption", MB_YESNO);
  platform::SetBoxRefusal(nullptr);
  platform::SetMessageBoxSink(nullptr);
  EXPECT_EQ(before.id, IDYES);
  EXPECT_EQ(after.id, IDNO);
  EXPECT_FALSE(after.unseen);
  EXPECT_EQ(shown, 1);
}

}  // namespace
