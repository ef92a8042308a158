/*
 * Runs the story's save menu as five states, each a handler: a top menu, a slot list with a yes/no
 * confirmation, an auto-save choice, a return to the world map and an exit-to-title choice.
 * m_nState picks the handler and m_nStep the phase within it. Step 0 sets a phase up afresh on its
 * next call. Entering a sub-state pushes the top menu's cursor and CloseToTopMenu pops it, so the
 * row chosen there is kept. Leaving names the next scene and sets state 6, one past the five
 * handlers.
 */
#include "app/StorySaveScene.h"

#include <algorithm>
#include <string>

#include "app/FrontEnd.h"
#include "app/GlobalObjects.h"
#include "app/PaletteCycle.h"
#include "app/Shell.h"
#include "gamedata/SaveData.h"
#include "gamedata/SaveSlots.h"
#include "gamedata/panels/Panels.h"
#include "library/draw/Draw.h"
#include "library/draw/SurfaceTables.h"
#include "library/sound/Sound.h"
#include "library/text/Font.h"
#include "library/util/MainWindow.h"
#include "library/util/Sjis.h"

namespace {

// Sheet numbers index UserSD; Enter loads all three and the destructor releases them.
constexpr int kSheetWindow = 45, kSheetAccessory = 49, kSheetSymbol = 50;
constexpr int kSheets[] = {kSheetWindow, kSheetSymbol, kSheetAccessory};
// State numbers follow the order in which the constructor hands its handlers to SetStates, counted
// from 1; kStateFadeOut has no handler of its own.
constexpr int kStateTop = 1, kStateSlots = 2, kStateAutoSave = 3, kStateBack = 4, kStateExit = 5, kStateFadeOut = 6;
constexpr int kMenuX = 264, kMenuY = 192;
constexpr int kListX = 152, kListY = 160, kListRows = 10;
constexpr int kCentreX = 320, kTotalY = 260, kConfirmY = 400, kChoiceY = 224, kNoticeY = 232;
// Each two-line choice shows the given UI text and the one after it.
constexpr int kTextTotal = 4, kTextConfirm = 12, kTextAutoSave = 14, kTextNoSlot = 16, kTextExit = 17;

void FillBackground() { DDFillSurface(&BackBuffer, 16); }

// A two-line choice of UI texts centred on x 320 at y: the cursor moves over it
// and its left edge is returned.
int MoveOverChoice(int firstText, int y) {
  // The left edge comes from the width of the texts, and callers draw with the value returned, so
  // the cursor grid and the drawn lines share one x.
  const int left = CurrentSystemData().GetMenuTextLeft(kCentreX, firstText, 2, 1);
  MenuCursor.MoveCursorGrid(FrontInput().m_wDir, left, y, 0, 16, 1, 2);
  DS_PlayCursorSe(FrontInput().m_wDir, 2, 0);
  return left;
}

void DrawChoice(int left, int firstText, int y) {
  FillBackground();
  DrawMenuText(left, y, firstText, 2, 1);
  DrawSmallCursor(MenuCursor.Current().nPosX, MenuCursor.Current().nPosY);
}

}  // namespace

// Returns 1 when the story is written to the slot. Otherwise it plays sound 3 and shows why, and
// the caller undoes what it changed before the save.
int SaveStoryOrRefuse(int slot) {
  WriteFailure failure;
  if (PlayData->SaveStory(slot, PlayerContext(), &failure)) return 1;
  RequestSe(3);
  ShowStorySaveFailure(slot, failure);
  return 0;
}

// The handler order fixes the state numbers: kStateTop names the first one.
cStorySaveScene::cStorySaveScene() {
  SetStates({[this] { UpdateTopMenu(); }, [this] { UpdateSaveSlots(); }, [this] { UpdateAutoSave(); },
             [this] { BackToWorldMap(); }, [this] { UpdateExitMenu(); }});
  m_nStep = 0;
}

cStorySaveScene::~cStorySaveScene() {
  for (int sheet : kSheets) DDReleaseSurface(&UserSD[sheet]);
}

void cStorySaveScene::Enter() {
  SceneManager.RequestSceneBgm(BGMCAT_WORLDMAP);
  // A failed load asks the main window to close, but entering still goes on.
  if (!DDLoadSurfaces(UserSD, kSheets, static_cast<int>(std::size(kSheets)))) PostCloseToMainWindow();
  // Four kinds have a state each; a project's further entries are left out.
  m_nItems = ShownMenuKinds(CurrentSystemData().m_SaveMenu, m_Item);
  MenuCursor.ResetCursor();
}

void cStorySaveScene::FadeIn() {
  CommonFadeIn([this] {
    Draw();
    DrawSmallCursor(kMenuX, kMenuY);
  });
}

void cStorySaveScene::Leave() { CommonFadeOut(SCENE_STORY_SAVE, false); }

void cStorySaveScene::Draw() {
  const cSystemData& system = CurrentSystemData();
  FillBackground();
  int longest = 0;
  // The window fits the longest caption, counted in SJIS characters, plus one 16-pixel cell where
  // the cursor stands: a 6-character caption gives 16 * 7 = 112 pixels.
  for (int k = 0; k < m_nItems; ++k)
    longest = std::max(
        longest, CountSjisChars(std::string(MenuCaption(system.m_SaveMenu, m_Item[static_cast<size_t>(k)])).c_str()));
  DDDrawWindow(&BackBuffer, kMenuX, kMenuY, 16 * (longest + 1), 16 * m_nItems, &UserSD[kSheetWindow], 1, 240);
  for (int k = 0; k < m_nItems; ++k)
    Fonts[1].Print(&BackBuffer, kMenuX + 16, kMenuY + 16 * k,
                   MenuCaption(system.m_SaveMenu, m_Item[static_cast<size_t>(k)]));
  const int total = PlayData->nBestTotal;
  // The best total shows only when the second story switch is on and the total is positive. Its
  // box is centred on x 320: a 4-character label with 1234 gives w = 16 * 8 = 128 and x = 256.
  if (system.m_bStorySwitch[1] && total > 0) {
    const std::string text(UiText(kTextTotal));
    const int w = 16 * (CountSjisChars(text.c_str()) + CountDigits(total));
    const int x = kCentreX - w / 2;
    Fonts[1].DrawWindow(&BackBuffer, x, kTotalY, w, 16);
    Fonts[1].Printf(&BackBuffer, x, kTotalY, "%s%d", text.c_str(), total);
  }
  CyclePaletteColors();
}

void cStorySaveScene::UpdateTopMenu() {
  MenuCursor.MoveCursorGrid(FrontInput().m_wDir, kMenuX, kMenuY, 0, 16, 1, m_nItems);
  DS_PlayCursorSe(FrontInput().m_wDir, 2, 0);
  if (FrontInput().m_wButton & kButton1) {
    RequestSe(1);
    // The row is clamped into the shown items before it indexes m_Item. An item's kind plus 2 is
    // its state: kind 0 opens the slot list, 1 auto-save, 2 back, 3 exit.
    const int row = std::clamp(MenuCursor.Current().nY, 0, m_nItems - 1);
    m_nState = m_Item[static_cast<size_t>(row)] + kStateSlots;
    // The top-menu cursor is kept here for CloseToTopMenu to pop.
    MenuCursor.PushCursor(0);
    return;
  }
  if (FrontInput().m_wButton & kButton2) {
    RequestSe(2);
    m_nState = kStateBack;
    return;
  }
  Draw();
  DrawSmallCursor(MenuCursor.Current().nPosX, MenuCursor.Current().nPosY);
}

void cStorySaveScene::CloseToTopMenu() {
  // Resetting the step makes the next visit to any sub-state set itself up again.
  MenuCursor.PopCursor(1);
  m_nStep = 0;
  m_nState = kStateTop;
}

void cStorySaveScene::DrawSlotList() {
  FillBackground();
  DrawSaveSlotList(&BackBuffer, kListX, kListY, *SaveSlotList, m_nListTop, m_nListRows);
}

void cStorySaveScene::UpdateSaveSlots() {
  if (m_nStep == 0) {
    // The list opens on the play's current slot and is scanned again on each visit, so slots
    // written since then show. At most 10 rows show at once.
    MenuCursor.Current() = CURSORDATA{};
    MenuCursor.Current().nY = PlayData->nSaveSlot;
    m_nStep = 1;
    ScanStorySlots(*SaveSlotList, PlayerContext());
    m_nListRows = std::min(static_cast<int>(SaveSlotList->size()), kListRows);
    m_nListTop = MenuCursor.Current().nY;
  }
  // Step 2 is the confirmation, which is drawn over the list.
  if (m_nStep == 2) return ConfirmSave();
  const int slots = static_cast<int>(SaveSlotList->size());
  MenuCursor.MoveCursorList(FrontInput().m_wDir, 1, m_nListTop, kListY, 16, kListX, m_nListRows, slots, TRUE);
  DS_PlayCursorSe(FrontInput().m_wDir, 3, 0);
  if (FrontInput().m_wButton & kButton1) {
    RequestSe(1);
    MenuCursor.PushCursor(0);
    m_nStep = 2;
    MenuCursor.Current().nY = 1;  // the confirmation starts on "no"
    return;
  }
  if (FrontInput().m_wButton & kButton2) {
    RequestSe(2);
    CloseToTopMenu();
    return;
  }
  DrawSlotList();
  DrawSmallCursor(MenuCursor.Current().nPosX, MenuCursor.Current().nPosY);
}

void cStorySaveScene::ConfirmSave() {
  const int left = MoveOverChoice(kTextConfirm, kConfirmY);
  const WORD buttons = FrontInput().m_wButton;
  // Any press ends the confirmation. Button 2 cancels, button 1 on the first line saves and on the
  // second declines. Each case then pops back to the list at step 1, not to the top menu.
  if (buttons & (kButton1 | kButton2)) {
    if (!(buttons & kButton1)) {
      RequestSe(2);
    } else if (MenuCursor.Current().nY == 0) {
      // The list cursor pushed under the confirmation holds the chosen slot in its nY.
      SaveIntoChosenSlot(MenuCursor.Below()->nY);
    } else {
      RequestSe(1);
    }
    MenuCursor.PopCursor(1);
    m_nStep = 1;
    return;
  }
  DrawSlotList();
  DrawMenuText(left, kConfirmY, kTextConfirm, 2, 1);
  // The list cursor is drawn inactive beneath the active choice cursor.
  DrawInactiveCursor(MenuCursor.Below()->nPosX, MenuCursor.Below()->nPosY);
  DrawSmallCursor(MenuCursor.Current().nPosX, MenuCursor.Current().nPosY);
}

// The chosen slot becomes the play's current one, which the file then holds;
// a failed save leaves the current slot as it was.
void cStorySaveScene::SaveIntoChosenSlot(int slot) {
  const int previous = PlayData->nSaveSlot;
  PlayData->nSaveSlot = slot;
  if (SaveStoryOrRefuse(slot))
    RequestSe(5);
  else
    PlayData->nSaveSlot = previous;
}

// The switch is set before the slot is written, so that the file holds it and
// a continued story saves on; a failed save leaves it as it was.
void cStorySaveScene::TurnAutoSaveOn() {
  const int previous = PlayData->bAutoSave;
  PlayData->bAutoSave = 1;
  if (SaveStoryOrRefuse(PlayData->nSaveSlot))
    RequestSe(1);
  else
    PlayData->bAutoSave = previous;
}

void cStorySaveScene::UpdateAutoSave() {
  if (m_nStep == 0) {
    MenuCursor.Current() = CURSORDATA{};
    // The choice opens on the first line when auto-save is on and on the second when it is off. A
    // play never saved (slot -1) goes to step 2 instead. Nothing is drawn on this first call.
    MenuCursor.Current().nY = PlayData->bAutoSave ? 0 : 1;
    m_nStep = PlayData->nSaveSlot == -1 ? 2 : 1;
    return;
  }
  const WORD buttons = FrontInput().m_wButton;
  if (m_nStep == 2) {
    // Never saved: auto-save has no slot to write, so only the notice shows.
    if (buttons & (kButton1 | kButton2)) {
      RequestSe(buttons & kButton1 ? 1 : 2);
      return CloseToTopMenu();
    }
    FillBackground();
    DrawMenuText(CurrentSystemData().GetMenuTextLeft(kCentreX, kTextNoSlot, 1, 0), kNoticeY, kTextNoSlot, 1, 0);
    return;
  }
  const int left = MoveOverChoice(kTextAutoSave, kChoiceY);
  if (buttons & kButton1) {
    if (MenuCursor.Current().nY == 0) {
      TurnAutoSaveOn();
    } else {
      RequestSe(1);
      // Turning auto-save off writes no file: only the play data's switch changes.
      PlayData->bAutoSave = 0;
    }
    return CloseToTopMenu();
  }
  if (buttons & kButton2) {
    RequestSe(2);
    return CloseToTopMenu();
  }
  DrawChoice(left, kTextAutoSave, kChoiceY);
}

// Reached from the top menu's back item or its button 2, this state only names the world map and
// starts the fade-out.
void cStorySaveScene::BackToWorldMap() {
  m_nStep = 0;
  SceneManager.m_nNextScene = SCENE_WORLDMAP;
  m_nState = kStateFadeOut;
}

void cStorySaveScene::UpdateExitMenu() {
  if (m_nStep == 0) {
    MenuCursor.Current() = CURSORDATA{};
    // The choice opens on its second line, as the save confirmation does.
    MenuCursor.Current().nY = 1;
    m_nStep = 1;
  }
  const int left = MoveOverChoice(kTextExit, kChoiceY);
  const WORD buttons = FrontInput().m_wButton;
  if (buttons & kButton1) {
    RequestSe(1);
    if (MenuCursor.Current().nY == 0) {
      // The first line leaves for the title. The second, like button 2, returns to the top menu.
      SceneManager.m_nNextScene = SCENE_TITLE;
      m_nState = kStateFadeOut;
      return;
    }
    return CloseToTopMenu();
  }
  if (buttons & kButton2) {
    RequestSe(2);
    return CloseToTopMenu();
  }
  DrawChoice(left, kTextExit, kChoiceY);
}
