// Input reaching the overlay's dialogs between two frames: pushed as SDL
// events, then taken by the dialog's own loop, as a user's keys and clicks are.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/MessageBox.h"
#include "platform/overlay/DialogBox.h"
#include "platform/overlay/MessageBoxes.h"
#include "platform/overlay/Overlay.h"
#include "support/OverlayScreen.h"

namespace {

using platform::overlay::DialogBox;
using platform::overlay::DialogTemplate;
using platform::overlay::ItemKind;
using testsupport::OverlayScreen;

constexpr WORD kEdit = 10, kOk = 1, kCancel = 2;
constexpr LRESULT kClosed = 0;  // Escape, as the title bar's close

// A 150 x 80 unit dialog centred on the game area: an edit box, OK and Cancel.
DialogTemplate EditOkCancel() {
  DialogTemplate layout;
  layout.caption = "input";
  layout.width = 150, layout.height = 80;
  layout.items = {{kEdit, ItemKind::Edit, "", 10, 10, 100, 14},
                  {kOk, ItemKind::DefaultButton, "OK", 10, 50, 50, 14},
                  {kCancel, ItemKind::Button, "Cancel", 70, 50, 50, 14}};
  return layout;
}

// The middle of a button of that dialog, in game-area dots.
SDL_Point ButtonMiddle(int x, int y) {
  using platform::overlay::UnitsToPixelsX, platform::overlay::UnitsToPixelsY;
  const int left = (640 - UnitsToPixelsX(150)) / 2;
  const int top =
      (480 - UnitsToPixelsY(80) - platform::overlay::kTitleBarHeight) / 2 + platform::overlay::kTitleBarHeight;
  return SDL_Point{left + UnitsToPixelsX(x + 25), top + UnitsToPixelsY(y + 7)};
}

// The pointer moved to a point, then a press and release of the left button there.
void PushClick(SDL_Point at) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = at.x;
  motion.motion.y = at.y;
  SDL_PushEvent(&motion);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = at.x;
    event.button.y = at.y;
    SDL_PushEvent(&event);
  }
}

// OK ends the dialog, after a box that asks first when `askOnOk` (its
// Cancel keeps the dialog); Cancel ends it. OK keeps the edit box's text.
struct EditDialog {
  bool askOnOk = false;
  std::string textOnOk;
  bool clickedUnderABox = false;
  DialogBox* self = nullptr;

  LRESULT Proc(UINT message, WPARAM wParam) {
    if (message == WM_CLOSE) self->End(0);
    if (message != WM_COMMAND || HighWord(wParam) != BN_CLICKED) return 1;
    clickedUnderABox = clickedUnderABox || platform::overlay::TopDialog() != self;
    if (LowWord(wParam) == kOk) {
      textOnOk = self->ItemText(kEdit);
      if (askOnOk && platform::overlay::RunMessageBox("sure?", "input", MB_OKCANCEL) != IDOK) return 1;
    }
    self->End(LowWord(wParam));
    return 1;
  }
  LRESULT Run() {
    DialogBox box(EditOkCancel(), [this](HWND, UINT message, WPARAM wParam, LPARAM) { return Proc(message, wParam); });
    self = &box;
    platform::overlay::ShowModal(box);
    return box.Result();
  }
  bool BoxShown() const { return platform::overlay::TopDialog() != self; }
};

// Everything typed between two frames reaches the edit box in order, a tap
// shorter than a frame counts, and Enter acts on what was typed before it.
TEST(OverlayInput, KeysAndCharactersBetweenTwoFramesActInTheirOrder) {
  OverlayScreen screen([](int repaint, OverlayScreen&) {
    if (repaint == 2) {
      for (const char* typed : {"a", "b"}) OverlayScreen::PushText(typed);
      OverlayScreen::PushKey(SDL_SCANCODE_BACKSPACE);
      OverlayScreen::PushText("c");
      OverlayScreen::PushKey(SDL_SCANCODE_HOME);
      OverlayScreen::PushText("d");
      OverlayScreen::PushKey(SDL_SCANCODE_RETURN);
    }
    if (repaint >= 300) OverlayScreen::PushKey(SDL_SCANCODE_ESCAPE);  // a miss fails instead of waiting
  });
  EditDialog dialog;
  EXPECT_EQ(dialog.Run(), kOk);
  EXPECT_EQ(dialog.textOnOk, "dac");
}

// One key's press or release, with the modifiers held after it.
void PushKeyEvent(Uint32 type, SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}

void PushTaps(SDL_Scancode scancode, int taps) {
  for (int tap = 0; tap < taps; ++tap) OverlayScreen::PushKey(scancode);
}

// Taps of one key faster than frames each act, and a key pressed with Ctrl
// acts as Ctrl+key though Ctrl is let go before the key, in the same frame.
TEST(OverlayInput, QuickKeysBetweenTwoFramesEachAct) {
  const struct {
    const char* name;
    std::function<void()> push;
    const char* text;
  } cases[] = {
      {"BackSpace five times",
       [] {
         OverlayScreen::PushText("abcdefg");
         PushTaps(SDL_SCANCODE_BACKSPACE, 5);
       },
       "ab"},
      {"Left three times",
       [] {
         OverlayScreen::PushText("abcd");
         PushTaps(SDL_SCANCODE_LEFT, 3);
         OverlayScreen::PushText("x");
       },
       "axbcd"},
      {"Ctrl+A, Ctrl let go first",
       [] {
         OverlayScreen::PushText("junk");
         PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
         PushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL);
         PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL);
         PushKeyEvent(SDL_KEYUP, SDL_SCANCODE_A);
         OverlayScreen::PushText("z");
       },
       "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayScreen screen([&c](int repaint, OverlayScreen&) {
      if (repaint == 2) {
        c.push();
        OverlayScreen::PushKey(SDL_SCANCODE_RETURN);
      }
      if (repaint >= 300) OverlayScreen::PushKey(SDL_SCANCODE_ESCAPE);  // a miss fails instead of waiting
    });
    EditDialog dialog;
    EXPECT_EQ(dialog.Run(), kOk);
    EXPECT_EQ(dialog.textOnOk, c.text);
  }
}

void PushComposition(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTEDITING;
  SDL_strlcpy(event.edit.text, utf8, sizeof event.edit.text);
  SDL_PushEvent(&event);
}

// An input method's composition and commit reach SDL's queue behind all the
// keys that came in the same pump: Enter pressed again just after the Enter
// that committed comes ahead of the commit, or of the whole composition, and
// still acts on the committed text. An Enter the input method takes while it
// goes on composing does not act.
TEST(OverlayInput, EnterAheadOfTheCommitBeforeItActsOnTheCommittedText) {
  const struct {
    const char* name;
    std::function<void()> push;
    LRESULT result;  // Escape closes the dialog
    const char* text;
  } cases[] = {
      {"Enter queued ahead of the commit",
       [] {
         PushComposition("nihon");
         OverlayScreen::PushKey(SDL_SCANCODE_RETURN);
         OverlayScreen::PushText("nihon");
         PushComposition("");
       },
       kOk, "nihon"},
      {"Enter queued ahead of the whole composition",
       [] {
         OverlayScreen::PushKey(SDL_SCANCODE_RETURN);
         for (const char* composed : {"n", "ni", "nihon"}) PushComposition(composed);
         OverlayScreen::PushText("nihon");
         PushComposition("");
       },
       kOk, "nihon"},
      {"Enter while the composition goes on",
       [] {
         PushComposition("niho");
         OverlayScreen::PushKey(SDL_SCANCODE_RETURN);
         PushComposition("nihon");
       },
       kClosed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayScreen screen([&c](int repaint, OverlayScreen&) {
      if (repaint == 2) c.push();
      if (repaint == 20) {
        OverlayScreen::PushText("nihon");  // the composition ends, and Escape is the dialog's again
        PushComposition("");
      }
      if (repaint >= 30) OverlayScreen::PushKey(SDL_SCANCODE_ESCAPE);
    });
    EditDialog dialog;
    EXPECT_EQ(dialog.Run(), c.result);
    EXPECT_EQ(dialog.textOnOk, c.text);
  }
}

// Characters typed as the dialog comes up reach its edit box, though the
// edit box takes the keyboard only from its second frame.
TEST(OverlayInput, CharactersTypedAsTheDialogOpensAreKept) {
  OverlayScreen screen([](int repaint, OverlayScreen&) {
    if (repaint == 2) OverlayScreen::PushKey(SDL_SCANCODE_RETURN);
    if (repaint >= 300) OverlayScreen::PushKey(SDL_SCANCODE_ESCAPE);  // a miss fails instead of waiting
  });
  for (const char* typed : {"a", "b"}) OverlayScreen::PushText(typed);
  EditDialog dialog;
  EXPECT_EQ(dialog.Run(), kOk);
  EXPECT_EQ(dialog.textOnOk, "ab");
}

// A box asked by a click is shown between frames; a click on the dialog under
// it meanwhile does nothing, and once the box is answered the dialog takes
// clicks again.
TEST(OverlayInput, ABoxOpenedByAClickIsModalOverItsDialog) {
  EditDialog dialog;
  dialog.askOnOk = true;
  int boxRepaints = 0;
  OverlayScreen screen([&](int repaint, OverlayScreen&) {
    if (repaint == 2) PushClick(ButtonMiddle(10, 50));  // OK: the box opens
    if (dialog.BoxShown() && ++boxRepaints == 3) {
      PushClick(ButtonMiddle(70, 50));              // Cancel of the dialog, beside the box
      OverlayScreen::PushKey(SDL_SCANCODE_ESCAPE);  // the box's Cancel
    }
    if (boxRepaints >= 3 && !dialog.BoxShown()) PushClick(ButtonMiddle(70, 50));
    if (repaint >= 300) OverlayScreen::PushKey(SDL_SCANCODE_ESCAPE);  // a miss fails instead of waiting
  });
  EXPECT_EQ(dialog.Run(), kCancel);
  EXPECT_GE(boxRepaints, 3) << "the box was not shown";
  EXPECT_FALSE(dialog.clickedUnderABox);
}

}  // namespace
