/*
 * Keeps a running overlay dialog's item state and turns user actions, keys and scripted answers
 * into the messages a Windows dialog procedure expects, all sent through the box's Window with
 * Call. A process-wide registry maps each box's window handle to the box. The constructor fills it
 * in and the destructor removes it, both under a mutex, so handle lookups find only live boxes.
 * Edit text is CP932, so every caret and selection offset is snapped back to a character start.
 * RunModalDialog drives one box through its life: WM_INITDIALOG, scripted answers until it ends, a
 * headless default or the screen, then WM_DESTROY.
 */
#include "platform/overlay/DialogBox.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "platform/Hook.h"
#include "platform/MessageBox.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualKeys.h"
#include "platform/overlay/ListKeys.h"
#include "platform/overlay/Overlay.h"
#include "platform/process/CloseSignals.h"

namespace platform::overlay {
namespace {

// Called by Key with every key, up or down, composing or not, even after the dialog has ended,
// before any of the box's own handling.
Hook<DialogKeyHook> keyHook;

std::mutex registryMutex;
// A function-local static is built on first use, so it exists whatever order statics are
// initialized in.
std::map<HWND, DialogBox*>& Registry() {
  static std::map<HWND, DialogBox*> boxes;
  return boxes;
}

// CP932 lead bytes, 0x81..0x9F and 0xE0..0xFC, begin a two-byte character.
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes of the CP932 character at pos: 2 for a lead byte with a byte after it.
size_t CharLength(std::string_view text, size_t pos) {
  // A lead byte that is the last byte counts as one byte, so a character never runs past the text.
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// The offset moved back to the start of the character it falls into.
int CharStartAtOrBefore(std::string_view text, int offset) {
  // Walks forward from the start, because a trail byte can fall in the lead-byte ranges. Example:
  // for a one-byte character then a two-byte one at 1..2, offset 2 gives 1, because the next
  // start, 3, is past it. A negative offset gives 0, and an offset at or past the end gives the
  // text size.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos + CharLength(text, pos);
    if (static_cast<int>(next) > offset) break;
    pos = next;
  }
  return static_cast<int>(pos);
}

bool IsButton(ItemKind kind) { return kind == ItemKind::Button || kind == ItemKind::DefaultButton; }
bool IsRadio(const DialogItem& item) { return item.layout.kind == ItemKind::RadioButton; }

// The arrows' groups: a run of push buttons (1) or of radio buttons (2); 0 for other items.
int GroupOf(const DialogItem& item) { return IsButton(item.layout.kind) ? 1 : IsRadio(item) ? 2 : 0; }

}  // namespace

// Static items and scroll bars, for example, fall to the default and never take the focus.
bool DialogItem::Focusable() const {
  switch (layout.kind) {
    case ItemKind::Button:
    case ItemKind::DefaultButton:
    case ItemKind::CheckBox:
    case ItemKind::RadioButton:
    case ItemKind::Edit:
    case ItemKind::List:
      return enabled && visible;
    default:
      return false;
  }
}

void SetDialogKeyHook(DialogKeyHook hook) { keyHook.Set(std::move(hook)); }

DialogBox::DialogBox(const DialogTemplate& dialogTemplate, WindowProc proc)
    : m_template(dialogTemplate),
      m_caption(dialogTemplate.caption),
      m_window(std::make_unique<Window>(GetCurrentThreadId(), std::move(proc))) {
  for (const ItemTemplate& layout : m_template.items) {
    DialogItem& item = m_items.emplace_back();
    item.layout = layout;
    item.text = layout.text;
  }
  // From focus -1 the first step tries index 0, so the first focusable item gets the focus and an
  // edit box there has its text selected. With no items the loop never runs, so no modulo by zero
  // occurs.
  MoveFocus(false);
  std::lock_guard lock(registryMutex);
  // Registration comes after the items are built, so FromHandle never returns a half-built box.
  Registry()[m_window.get()] = this;
}

DialogBox::~DialogBox() {
  std::lock_guard lock(registryMutex);
  // After this, a stale handle gets null from FromHandle.
  Registry().erase(m_window.get());
}

DialogBox* DialogBox::FromHandle(HWND dialog) {
  std::lock_guard lock(registryMutex);
  auto found = Registry().find(dialog);
  return found == Registry().end() ? nullptr : found->second;
}

void DialogBox::Place(POINT origin, POINT position) {
  m_origin = origin;
  m_position = position;
  const RECT rect = WindowRect();
  // WM_MOVE carries the clamped corner in screen coordinates, not the position asked for, as two
  // 16-bit words: left low, top high.
  m_window->Call(WM_MOVE, 0,
                 static_cast<LPARAM>(MakeWParam(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top))));
}

POINT DialogBox::TopLeft() const {
  const int width = UnitsToPixelsX(m_template.width);
  const int height = UnitsToPixelsY(m_template.height) + (m_template.titleBar ? kTitleBarHeight : 0);
  // The title bar counts in the height so the whole box stays inside the game area. Example: a
  // 200-pixel-wide box asked at x 600 on the 640-wide area is held at 440. A box wider than the
  // area is held at 0.
  if (!m_position) return POINT{(kGameAreaWidth - width) / 2, (kGameAreaHeight - height) / 2};
  return POINT{std::clamp(m_position->x, 0, std::max(0, kGameAreaWidth - width)),
               std::clamp(m_position->y, 0, std::max(0, kGameAreaHeight - height))};
}

RECT DialogBox::WindowRect() const {
  const POINT at = TopLeft();
  const int height = UnitsToPixelsY(m_template.height) + (m_template.titleBar ? kTitleBarHeight : 0);
  const int left = m_origin.x + at.x, top = m_origin.y + at.y;
  return RECT{left, top, left + UnitsToPixelsX(m_template.width), top + height};
}

DialogItem* DialogBox::Item(WORD id) {
  auto found =
      std::find_if(m_items.begin(), m_items.end(), [id](const DialogItem& item) { return item.layout.id == id; });
  // With duplicate ids, the first match is returned.
  return found == m_items.end() ? nullptr : &*found;
}

std::string DialogBox::ItemText(WORD id) const {
  for (const DialogItem& item : m_items) {
    if (item.layout.id == id) return item.text;
  }
  return {};
}

bool DialogBox::SetItemText(WORD id, std::string_view cp932) {
  DialogItem* item = Item(id);
  if (!item) return false;
  item->text = cp932;
  // SetSelection below bumps revision again and pulls the old selection back inside the new text,
  // onto character starts.
  ++item->revision;
  SetSelection(id, item->selectionStart, item->selectionEnd);
  return true;
}

void DialogBox::SetSelection(WORD id, int start, int end) {
  DialogItem* item = Item(id);
  if (!item) return;
  auto clamp = [&](int offset) {
    return CharStartAtOrBefore(item->text, std::clamp(offset, 0, static_cast<int>(item->text.size())));
  };
  // As an edit box does, a start of -1 removes the selection and leaves the caret.
  if (start < 0) start = end = item->selectionEnd;
  // The ends are ordered, so (5, 2) becomes 2..5.
  item->selectionStart = clamp(std::min(start, end));
  item->selectionEnd = clamp(std::max(start, end));
  ++item->revision;
}

void DialogBox::SetFocus(WORD id) {
  for (size_t i = 0; i < m_items.size(); ++i) {
    // The loop does not stop, so with duplicate ids the last focusable match wins. An unknown or
    // unfocusable id leaves the focus alone, and unlike MoveFocus no text gets selected.
    if (m_items[i].layout.id == id && m_items[i].Focusable()) m_focus = static_cast<int>(i);
  }
}

void DialogBox::MoveFocus(bool backward) {
  const int count = static_cast<int>(m_items.size());
  for (int step = 1; step <= count; ++step) {
    // The sum is taken modulo twice so a negative one wraps. Example: with 4 items, focus 0 and
    // backward, (0 - 1) % 4 is -1, plus 4 is 3, so index 3. When nothing is focusable, the focus
    // stays where it was.
    int index = ((m_focus + (backward ? -step : step)) % count + count) % count;
    if (m_items[index].Focusable()) {
      m_focus = index;
      // As in any dialog, an edit box reached by the keyboard has its whole text selected.
      DialogItem& item = m_items[index];
      if (item.layout.kind == ItemKind::Edit) SetSelection(item.layout.id, 0, static_cast<int>(item.text.size()));
      return;
    }
  }
}

DialogItem* DialogBox::Focused() { return m_focus >= 0 ? &m_items[m_focus] : nullptr; }

void DialogBox::ReplaceSelection(DialogItem& edit, std::string_view cp932) {
  std::string text =
      edit.text.substr(0, edit.selectionStart) + std::string(cp932) + edit.text.substr(edit.selectionEnd);
  // Example: text "abcd" with selection 1..3 and "X" inserted gives "aXd", with the caret at 2.
  int caret = edit.selectionStart + static_cast<int>(cp932.size());
  EditChanged(edit.layout.id, text, caret, caret);
}

void DialogBox::Type(std::string_view cp932) {
  for (size_t pos = 0; pos < cp932.size();) {
    size_t length = CharLength(cp932, pos);
    // The focus is looked up again for each character, because each insert sends EN_UPDATE. Once
    // the focus is no longer on an edit box, the rest is dropped.
    DialogItem* edit = Focused();
    if (!edit || edit->layout.kind != ItemKind::Edit) return;
    ReplaceSelection(*edit, cp932.substr(pos, length));
    pos += length;
  }
}

void DialogBox::Paste(std::string_view cp932) {
  DialogItem* edit = Focused();
  if (edit && edit->layout.kind == ItemKind::Edit) ReplaceSelection(*edit, cp932);
}

void DialogBox::EditChanged(WORD id, std::string_view cp932, int selectionStart, int selectionEnd) {
  // An unknown id sends nothing. The text is set before the selection so the selection is clamped
  // against the new text before EN_UPDATE arrives.
  if (!SetItemText(id, cp932)) return;
  SetSelection(id, selectionStart, selectionEnd);
  Command(id, EN_UPDATE);
}

void DialogBox::Command(WORD id, WORD code) { m_window->Call(WM_COMMAND, MakeWParam(id, code), 0); }

void DialogBox::Click(WORD id) {
  DialogItem* item = Item(id);
  // Disabled or hidden items ignore clicks. For a checkbox, checked is negated, so it flips
  // between 0 and 1.
  if (!item || !item->enabled || !item->visible) return;
  SetFocus(id);
  if (item->layout.kind == ItemKind::CheckBox) item->checked = !item->checked;
  if (IsRadio(*item)) {
    // Automatic radio buttons: the run of neighbouring buttons is one group.
    auto self = m_items.begin() + (item - m_items.data());
    auto first = self, last = self;
    while (first != m_items.begin() && IsRadio(*(first - 1))) --first;
    while (last + 1 != m_items.end() && IsRadio(*(last + 1))) ++last;
    // Only the clicked button stays checked in its run. BN_CLICKED goes after this, so the handler
    // reads the new state.
    for (auto it = first; it <= last; ++it) it->checked = (it == self);
  }
  Command(id, BN_CLICKED);
}

void DialogBox::Scroll(WORD id, int position) {
  DialogItem* bar = Item(id);
  if (!bar || !bar->enabled || !bar->visible || bar->layout.kind != ItemKind::ScrollBar) return;
  bar->scroll.trackPos = position;
  // The orientation comes from the shape: taller than wide gives WM_VSCROLL. The position is cut
  // to 16 bits in wParam, while trackPos keeps it whole for GetScrollInfo with SIF_TRACKPOS.
  const UINT message = bar->layout.height > bar->layout.width ? WM_VSCROLL : WM_HSCROLL;
  m_window->Call(message, MakeWParam(SB_THUMBTRACK, static_cast<WORD>(position)),
                 static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(Handle())));
}

void DialogBox::SelectEntry(WORD id, int entry, bool doubleClick) {
  DialogItem* list = Item(id);
  if (!list || entry < 0 || entry >= static_cast<int>(list->entries.size())) return;
  SetFocus(id);
  // This runs even when the entry was already selected. A double click sends LBN_SELCHANGE first,
  // then LBN_DBLCLK.
  list->selectedEntry = list->caretEntry = entry;
  Command(id, LBN_SELCHANGE);
  if (doubleClick) Command(id, LBN_DBLCLK);
}

void DialogBox::Key(int virtualKey, bool down, bool composing) {
  if (DialogKeyHook hook = keyHook.Get()) hook(Handle(), virtualKey, down, composing);
  if (!down || composing || m_ended) return;
  // A focused list gets the first chance at a key, and keys it does not take fall through to the
  // dialog keys below.
  if (DialogItem* item = Focused(); item && item->layout.kind == ItemKind::List && ListKey(*item, virtualKey)) return;
  switch (virtualKey) {
    case VK_RETURN:
      PressEnter();
      break;
    case VK_ESCAPE:
      PressEscape();
      break;
    case VK_TAB:
      // Shift is read live; the high bit of GetAsyncKeyState means down.
      MoveFocus((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0);
      break;
    case VK_SPACE:
      // Space clicks buttons, checkboxes and radio buttons, but not edit boxes or lists.
      if (DialogItem* item = Focused();
          item && item->layout.kind != ItemKind::Edit && item->layout.kind != ItemKind::List)
        Click(item->layout.id);
      break;
    case VK_LEFT:
    case VK_UP:
      MoveWithinGroup(true);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      MoveWithinGroup(false);
      break;
    default:
      PressMnemonic(virtualKey);
      break;
  }
}

// The focused list takes the keys that move its caret; the entry the caret
// reaches is selected, as a click selects it. Its dialog sees each key first.
bool DialogBox::ListKey(DialogItem& list, int virtualKey) {
  if (m_window->Call(WM_VKEYTOITEM, MakeWParam(static_cast<WORD>(virtualKey), static_cast<WORD>(list.caretEntry)), 0) ==
      -2)
    return true;
  // No value means the list does not use the key, and a negative one means it uses the key without
  // moving the caret. The page size comes from the rows the list's height shows.
  const std::optional<int> target =
      ListKeyTarget(list.entries, list.caretEntry, ListRowsShown(list.layout.height), virtualKey);
  if (!target) return false;
  if (*target < 0) return true;
  list.caretEntry = *target;
  // LBN_SELCHANGE goes only when the selected entry actually changes.
  if (*target != list.selectedEntry) {
    list.selectedEntry = *target;
    Command(list.layout.id, LBN_SELCHANGE);
  }
  return true;
}

// Arrows move among the neighbouring buttons, or radio buttons, of the focused
// one, as in a dialog's group; a radio button reached is chosen.
void DialogBox::MoveWithinGroup(bool backward) {
  const int group = m_focus >= 0 ? GroupOf(m_items[m_focus]) : 0;
  if (group == 0) return;
  int first = m_focus, last = m_focus;
  while (first > 0 && GroupOf(m_items[first - 1]) == group) --first;
  while (last + 1 < static_cast<int>(m_items.size()) && GroupOf(m_items[last + 1]) == group) ++last;
  const int count = last - first + 1;
  // Steps run to count - 1, so the focused item is never retried. Example: buttons at 2..4 with
  // the focus on 4, going forward: (4 - 2 + 1) % 3 = 0, so index 2. Reaching a radio button clicks
  // it; reaching a push button only moves the focus and sends no command.
  for (int step = 1; step < count; ++step) {
    const int index = first + ((m_focus - first + (backward ? -step : step)) % count + count) % count;
    if (!m_items[index].Focusable()) continue;
    if (IsRadio(m_items[index])) return Click(m_items[index].layout.id);
    m_focus = index;
    return;
  }
}

// A letter or digit clicks the button whose label names it in brackets, as
// "はい(Y)" does, unless the focused edit box takes it as text.
void DialogBox::PressMnemonic(int virtualKey) {
  const bool letter = (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9');
  const DialogItem* focused = Focused();
  if (!letter || (focused && focused->layout.kind == ItemKind::Edit)) return;
  // Virtual keys for letters and digits equal their uppercase ASCII codes, so 'Y' builds "(Y)",
  // and the label must end with it. The first matching button in item order is clicked.
  const std::string mark = {'(', static_cast<char>(virtualKey), ')'};
  for (const DialogItem& item : m_items) {
    if (IsButton(item.layout.kind) && item.enabled && item.visible && item.text.ends_with(mark))
      return Click(item.layout.id);
  }
}

void DialogBox::PressKey(int virtualKey) {
  Key(virtualKey, true, false);
  // Without an edit box on screen to take it, Backspace erases here.
  DialogItem* edit = Focused();
  // The check on m_ended skips the erase when the key-down ended the dialog. With an empty
  // selection, the selection is widened back by one character, a whole two-byte one if that is
  // what precedes it. At offset 0 the text stays the same, but EN_UPDATE is still sent.
  if (virtualKey == VK_BACK && edit && edit->layout.kind == ItemKind::Edit && !m_ended) {
    if (edit->selectionStart == edit->selectionEnd)
      edit->selectionStart = CharStartAtOrBefore(edit->text, edit->selectionStart - 1);
    ReplaceSelection(*edit, "");
  }
  Key(virtualKey, false, false);
}

void DialogBox::PressEnter() {
  DialogItem* focused = Focused();
  // A focused button is clicked, so it keeps the focus; otherwise Enter goes to the default
  // button.
  if (focused && IsButton(focused->layout.kind)) return Click(focused->layout.id);
  PressDefault();
}

// Enter presses the default button where the focus stays, so that the
// dialog can tell which item it was pressed in.
void DialogBox::PressDefault() {
  for (const DialogItem& item : m_items) {
    // BN_CLICKED goes straight to the procedure, without Click, so focus and check state stay
    // unchanged. With no enabled, visible default button, nothing happens.
    if (item.layout.kind == ItemKind::DefaultButton && item.enabled && item.visible)
      return Command(item.layout.id, BN_CLICKED);
  }
}

// The dialog ends only if the procedure's WM_CLOSE handler calls EndDialog.
void DialogBox::PressEscape() { m_window->Call(WM_CLOSE, 0, 0); }

void DialogBox::Cancel() {
  if (!m_ended) PressEscape();
  // The procedure may ignore WM_CLOSE, so End(0) follows; after Cancel the box has always ended.
  if (!m_ended) End(0);
}

bool DialogBox::Answer(const ScriptedAnswer& answer) {
  if (answer.kind == "text") {
    Type(answer.value);
  } else if (answer.kind == "paste") {
    Paste(answer.value);
  } else if (answer.kind == "click") {
    unsigned id = 0;
    auto [end, error] = std::from_chars(answer.value.data(), answer.value.data() + answer.value.size(), id);
    // The id must be decimal digits only: "1001" is accepted, while "12a" fails because parsing
    // stops before the end.
    if (error != std::errc() || end != answer.value.data() + answer.value.size() || !Item(static_cast<WORD>(id)))
      return false;
    Click(static_cast<WORD>(id));
  } else if (answer.kind == "key") {
    std::optional<int> key = VirtualKeyFromName(answer.value);
    if (!key) return false;
    PressKey(*key);
  } else if (answer.kind == "button" && answer.value == "OK") {
    PressDefault();
  } else if (answer.kind == "button" && answer.value == "CANCEL") {
    PressEscape();
  } else {
    return false;
  }
  return true;
}

void DialogBox::Init() { m_window->Call(WM_INITDIALOG, 0, 0); }

void DialogBox::End(LRESULT result) {
  // This only records the end and the result. Loops find it through Ended, and a later End
  // overwrites the result.
  m_ended = true;
  m_result = result;
}

namespace {

// Who ended a dialog put on the screen: the user, or the close.
const char* ShowUntilEnded(DialogBox& box) {
  if (!ShowModal(box)) return kRefusedOnClose;
  // When ShowModal returns false, the box counts as refused on close. Otherwise the close signal
  // decides between the close and the user.
  return CloseHasCome() ? kClosedOnClose : "user";
}

}  // namespace

LRESULT RunModalDialog(const DialogTemplate& dialogTemplate, WindowProc proc, const AnswerHandler& answerHandler) {
  DialogBox box(dialogTemplate, std::move(proc));
  box.Init();
  const char* source = "script";
  // When boxes are refused, the dialog is cancelled before any scripted answer is read.
  if (BoxesRefused()) {
    source = kRefusedOnClose;
    box.Cancel();
  }
  while (!box.Ended()) {
    auto answer = NextScriptedAnswer();
    if (!answer) break;
    // The dialog's own handler gets each answer first, then Answer. An answer neither takes is
    // logged, and the loop goes on to the next answer until the script runs out.
    if (!(answerHandler && answerHandler(box, *answer)) && !box.Answer(*answer))
      Diagnostic("answer script: \"" + answer->kind + " " + answer->value + "\" does not answer the dialog \"" +
                 box.Caption() + "\"");
  }
  if (!box.Ended() && Harness().headless) {
    source = "default";
    // If neither the default button nor Escape ends the dialog, it is still shown below, even
    // headless.
    if (!dialogTemplate.defaultCancels) box.PressDefault();
    if (!box.Ended()) box.PressEscape();
  }
  if (!box.Ended()) source = ShowUntilEnded(box);
  Diagnostic("Dialog : " + box.Caption() + " -> " + std::to_string(box.Result()) + " (" + source + ")");
  // WM_DESTROY goes while the box is still registered, so the handler can still use the dialog
  // functions on its handle.
  box.Handle()->Call(WM_DESTROY, 0, 0);
  return box.Result();
}

}  // namespace platform::overlay
