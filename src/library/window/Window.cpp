/*
 * Keeps dialog templates registered by id, and gives windows and dialogs the geometry and message
 * routing they share. cWindow stores a requested layout, and CalcFrameMetrics derives the client,
 * frame, window and view rectangles from it. Its DefMsgProc refreshes the mouse state on every
 * message before it dispatches to handlers. cDialog runs a modal dialog from a registered template
 * through the overlay. While the dialog runs it hides or disables the CtrlGroup passed as its
 * param, and it restores the group in OnDestroy. Its own DefMsgProc hands notify, key, scroll and
 * command messages to the controls it has added. Setup (or Init) and SetLayout must come before
 * DoModal, since OnInit reads the id, the parent and the wanted size.
 */
#include "library/window/Window.h"

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>

#include "library/util/Log.h"
#include "library/util/MesBox.h"
#include "library/util/Text.h"
#include "library/window/MsgNames.h"
#include "platform/input/Input.h"
#include "platform/overlay/DialogItems.h"
#include "platform/overlay/Overlay.h"

namespace {

// Guards every access to Templates(); the lookup hands out a pointer into the map after the lock
// is released.
std::mutex templatesMutex;
// Built on first use, so registration from static initialisers elsewhere still finds a constructed
// map.
std::map<WORD, platform::overlay::DialogTemplate>& Templates() {
  static std::map<WORD, platform::overlay::DialogTemplate> templates;
  return templates;
}

// The values of the update before and the edge latches are shared by every window.
struct ButtonLatches {
  // Starting "seen up" lets a button that is already held at the first update count as a press.
  int leftSeenUp = 1, rightSeenUp = 1;
};
ButtonLatches latches;

// Relies on the mouse messages from WM_MOUSEMOVE to WM_RBUTTONDBLCLK being consecutive numbers,
// which the handler table below indexes.
bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK; }

}  // namespace

void RegisterDialogTemplate(WORD id, platform::overlay::DialogTemplate dialogTemplate) {
  std::lock_guard lock(templatesMutex);
  // A second registration under the same id replaces the first template.
  Templates()[id] = std::move(dialogTemplate);
}

const platform::overlay::DialogTemplate* FindDialogTemplate(WORD id) {
  std::lock_guard lock(templatesMutex);
  auto found = Templates().find(id);
  // Null when no template has this id; DoModal then logs and returns -1.
  return found == Templates().end() ? nullptr : &found->second;
}

// cWindow

void cWindow::Init(WORD templateId, HWND parent, void* param) {
  // Only records the values; no window exists until the dialog is run.
  m_wID = templateId;
  m_hParent = parent;
  m_pParam = param;
}

void cWindow::End(LRESULT result) {
  m_result = result;
  // Controls are cleared even when no window is open, which DoModal uses to reset state from an
  // earlier run.
  ClearControls();
  if (m_hWnd) EndDialog(m_hWnd, result);
}

LRESULT cWindow::DefMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Refreshed on each message so the handlers below already have the handle, even for messages
  // sent before creation finishes.
  m_hWnd = window;
  if (message == WM_COMMAND) {
    // The guard stays set while OnCommand runs, so a command sent again from inside a handler is
    // dropped with 0 instead of nesting.
    if (m_commandGuard) return 0;
    m_commandGuard = true;
  }
  // WM_GETTEXT is not traced; it is likely caused by the trace's own use of the title.
  if (m_bTrace && message != WM_GETTEXT) {
    EcLogf("%s | msg:%s | wp:%u(%u,%u) | lp:%d(%d,%d)", m_strTitle.c_str(), GetMsgName(message).c_str(),
           static_cast<unsigned>(wParam), HighWord(wParam), LowWord(wParam), static_cast<int>(lParam),
           HighWord(static_cast<WPARAM>(lParam)), LowWord(static_cast<WPARAM>(lParam)));
  }
  // Flags 7 read the buttons and update both the press and release edges, but only while the
  // cursor is inside the view.
  UpdateMousePos(0, 7);
  switch (message) {
    case WM_DESTROY:
      // Clearing the handle marks the window as gone for DoModal's check and for GetWindowPos.
      m_hWnd = nullptr;
      return 1;
    case WM_MOVE: {
      const POINT at = GetWindowPos();
      m_x = at.x, m_y = at.y;
      return 1;
    }
    case WM_SIZE:
      RefreshFrame();
      return 1;
    case WM_ACTIVATEAPP:
      return 1;
    case WM_PAINT:
      OnDraw();
      return 1;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return 1;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      EndCommand();
      return 1;
    default:
      break;
  }
  // Other messages that are not mouse messages return 0 as unhandled.
  if (!IsMouseMessage(message)) return 0;
  using Handler = void (cWindow::*)(WPARAM, LPARAM);
  static constexpr Handler handlers[] = {&cWindow::OnMouseMove,     &cWindow::OnLButtonDown, &cWindow::OnLButtonUp,
                                         &cWindow::OnLButtonDblClk, &cWindow::OnRButtonDown, &cWindow::OnRButtonUp,
                                         &cWindow::OnRButtonDblClk};
  (this->*handlers[message - WM_MOUSEMOVE])(wParam, lParam);
  return 1;
}

void cWindow::SetLayout(int viewWidth, int viewHeight, int minViewWidth, int minViewHeight, int maxViewWidth,
                        int maxViewHeight, DWORD style, int menu, int headerRows, int barMode, DWORD extendedStyle,
                        int scrollFlags) {
  WindowLayout& l = m_layout;
  l.viewWidth = viewWidth, l.viewHeight = viewHeight;
  l.viewMinWidth = minViewWidth, l.viewMinHeight = minViewHeight;
  l.viewMaxWidth = maxViewWidth, l.viewMaxHeight = maxViewHeight;
  l.style = style, l.menu = menu, l.headerRows = headerRows, l.barMode = barMode;
  l.extendedStyle = extendedStyle, l.scrollFlags = scrollFlags;
  m_view.left = 0;
  // The view starts below the header rows.
  m_view.top = headerRows * kHeaderRowHeight;
  // Bit 2 of scrollFlags adds a vertical bar's width, bit 1 adds a horizontal bar's height, and
  // bar modes 1 and 2 add the bar height. For example, a 640x480 view with flags 3 and no header
  // or bar gets a client of 640+SM_CXVSCROLL_DOTS by 480+SM_CYHSCROLL_DOTS.
  const int extraWidth = (scrollFlags & 2) ? SM_CXVSCROLL_DOTS : 0;
  const int extraHeight = ((scrollFlags & 1) ? SM_CYHSCROLL_DOTS : 0) +
                          (barMode == 1 || barMode == 2 ? kBarHeight : 0) + static_cast<int>(m_view.top);
  // The wanted size is kept apart from the client so OnInit can resize to it after creation.
  l.wanted = l.client = RECT{0, 0, viewWidth + extraWidth, viewHeight + extraHeight};
  // The limits are kept in client terms; OnGetMinMaxInfo adds the frame when the system asks.
  l.minWidth = minViewWidth + extraWidth, l.minHeight = minViewHeight + extraHeight;
  l.maxWidth = maxViewWidth + extraWidth, l.maxHeight = maxViewHeight + extraHeight;
  CalcFrameMetrics();
}

void cWindow::CalcFrameMetrics() {
  const DWORD style = m_layout.style;
  m_frame = FrameMetrics{};
  // A caption counts only when both bits of WS_CAPTION (border and dialog frame) are set.
  if ((style & WS_CAPTION) == WS_CAPTION) m_frame.top += SM_CYCAPTION_DOTS;
  // A thick frame takes precedence when both frame styles are set.
  if (style & WS_THICKFRAME) {
    m_frame.left += SM_CXFRAME_DOTS, m_frame.right += SM_CXFRAME_DOTS;
    m_frame.top += SM_CYFRAME_DOTS, m_frame.bottom += SM_CYFRAME_DOTS;
  } else if (style & WS_DLGFRAME) {
    m_frame.left += SM_CXDLGFRAME_DOTS, m_frame.right += SM_CXDLGFRAME_DOTS;
    m_frame.top += SM_CYDLGFRAME_DOTS, m_frame.bottom += SM_CYDLGFRAME_DOTS;
  }
  if (m_layout.menu) m_frame.top += SM_CYMENU_DOTS;
  const RECT& client = m_layout.client;
  m_layout.window =
      RECT{0, 0, client.Width() + m_frame.left + m_frame.right, client.Height() + m_frame.top + m_frame.bottom};
  m_view.left = 0;
  m_view.top = m_layout.headerRows * kHeaderRowHeight;
  m_view.right = client.Width();
  // The view's right and bottom hold its width and height, not edges, as UpdateMousePos compares
  // offsets from the view's corner against them.
  m_view.bottom = client.Height() - m_view.top;
  if (m_layout.scrollFlags & 1) m_view.bottom -= SM_CYHSCROLL_DOTS;
  if (m_layout.scrollFlags & 2) m_view.right -= SM_CXVSCROLL_DOTS;
  if (m_layout.barMode == 1) m_view.bottom -= kBarHeight;
}

void cWindow::AddStyle(DWORD bits) { SetStyle(m_layout.style | bits); }

void cWindow::RemoveStyle(DWORD bits) { SetStyle(m_layout.style & ~bits); }

// WS_DISABLED is the one style bit our windows act on: a disabled dialog takes no input.
void cWindow::SetStyle(DWORD style) {
  m_layout.style = style;
  // Applied at once so a disabled window stops taking input before the frame is refreshed.
  EnableWindow(m_hWnd, (style & WS_DISABLED) ? FALSE : TRUE);
  RefreshFrame();
}

void cWindow::SetClientSize(int width, int height) {
  m_layout.client = RECT{0, 0, width, height};
  CalcFrameMetrics();
}

void cWindow::MoveWindowTo(int x, int y) {
  m_x = x, m_y = y;
  // Records the position only; the placement reaches the overlay box in cDialog::OnInit.
  CalcFrameMetrics();
}

POINT cWindow::GetWindowPos() const {
  RECT rect;
  // Falls back to the recorded position when the window rectangle cannot be read, for example
  // before creation.
  if (GetWindowRect(m_hWnd, &rect)) return POINT{rect.left, rect.top};
  return POINT{m_x, m_y};
}

bool cWindow::GetClientRectTo(RECT* rect) const {
  if (!m_hWnd || !rect) return false;
  *rect = m_layout.client;
  return true;
}

void cWindow::CenterOnDesktop(const RECT& desktop) {
  // For example, a 1920-wide desktop and an 800-wide window put x at 560.
  MoveWindowTo((desktop.right - m_layout.window.right) / 2, (desktop.bottom - m_layout.window.bottom) / 2);
}

void cWindow::PlaceWindow(const RECT& workArea) {
  const int width = m_layout.window.right, height = m_layout.window.bottom;
  int x = 0, y = 0;
  // An owner's placement wins over a parent's. Either one positions this window at the reference's
  // corner, shifted to centre the client areas when m_centre is set.
  if (const cWindow* reference = m_ownerPlacement ? m_ownerPlacement : m_parentPlacement) {
    x = reference->m_x, y = reference->m_y;
    if (m_centre) {
      x += reference->m_layout.client.Width() / 2 - m_layout.client.Width() / 2;
      y += reference->m_layout.client.Height() / 2 - m_layout.client.Height() / 2;
    }
  } else {
    // Without a reference, both stored coordinates are needed; otherwise the position is left
    // alone.
    if (m_placeX == kNoPlacement || m_placeY == kNoPlacement) return;
    x = m_placeX, y = m_placeY;
  }
  if (x < 0) x = 0;
  // Pulls a window that would reach the work area's edge back inside. For example, x 1000 with
  // width 400 and a right edge of 1280 becomes 880. A window wider than the area ends at a
  // negative x.
  if (x + width >= workArea.right) x = workArea.right - width;
  if (y < 0) y = 0;
  if (y + height >= workArea.bottom) y = workArea.bottom - height;
  // Only a free placement is remembered, so the next placement starts from the clamped spot.
  if (!m_ownerPlacement && !m_parentPlacement) m_placeX = x, m_placeY = y;
  MoveWindowTo(x, y);
}

void cWindow::OnGetMinMaxInfo(MINMAXINFO* info) const {
  if (!info) return;
  const int frameWidth = m_frame.left + m_frame.right, frameHeight = m_frame.top + m_frame.bottom;
  // The tracking limits add the frame to the client-sized limits from SetLayout.
  info->ptMinTrackSize = POINT{m_layout.minWidth + frameWidth, m_layout.minHeight + frameHeight};
  info->ptMaxTrackSize = POINT{m_layout.maxWidth + frameWidth, m_layout.maxHeight + frameHeight};
}

bool cWindow::UpdateMousePos(int always, int flags) {
  POINT cursor{};
  // A failure is only logged; the cursor stays at 0,0 and the update goes on.
  if (!GetCursorPos(&cursor)) {
    static const std::string failed = Sjis("GetCursorPos失敗！");
    EcLog(failed);
  }
  ScreenToClient(m_hWnd, &cursor);
  const int x = cursor.x - m_view.left, y = cursor.y - m_view.top;
  // Outside the view, the position and all button state keep their old values unless `always` is
  // set.
  if (!always && (x < 0 || x >= m_view.right || y < 0 || y >= m_view.bottom)) return false;
  m_mouse.x = x, m_mouse.y = y;
  UpdateMouseButtons(flags);
  return true;
}

void cWindow::UpdateMouseButtons(int flags) {
  // The previous states are taken before reading, so the release edges compare against the last
  // update.
  const int wasLeft = m_mouse.leftDown, wasRight = m_mouse.rightDown;
  if (flags & 1) {
    m_mouse.leftDown = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
    m_mouse.rightDown = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
  }
  if (flags & 2) {
    // The latches are shared by every window, so a press already taken by one window's update is
    // not a press for another window updated later. For example, a button held across two updates
    // is pressed only on the first.
    m_mouse.leftPressed = m_mouse.leftDown && latches.leftSeenUp;
    m_mouse.rightPressed = m_mouse.rightDown && latches.rightSeenUp;
    latches.leftSeenUp = !m_mouse.leftDown;
    latches.rightSeenUp = !m_mouse.rightDown;
  }
  if (flags & 4) {
    m_mouse.leftReleased = wasLeft && !m_mouse.leftDown;
    m_mouse.rightReleased = wasRight && !m_mouse.rightDown;
  }
}

// cDialog

void cDialog::Setup(WORD templateId, cWindow* parent, int user, void* param) {
  // Resets the mode so a reused dialog starts modal with no group flags until DoModal sets them.
  m_nUser = user;
  m_bInit = false;
  m_modeless = false;
  m_modalFlags = 0;
  Init(templateId, parent, param);
}

void cDialog::Init(WORD templateId, cWindow* parent, void* param) {
  m_parent = parent;
  // The parent's handle is taken now; a parent created later leaves m_hParent null.
  cWindow::Init(templateId, parent ? parent->m_hWnd : nullptr, param);
}

void ShowCtrlGroup(const CtrlGroup* group, bool show) {
  if (!group) return;
  for (cWindow* window : group->windows) ShowWindow(window->m_hWnd, show ? SW_SHOW : SW_HIDE);
  for (cCtrl* control : group->controls) {
    // Controls not attached to a window are skipped.
    if (control->Attached()) control->Show(show);
  }
}

void EnableCtrlGroup(const CtrlGroup* group, bool enable) {
  if (!group) return;
  for (cWindow* window : group->windows) {
    if (enable)
      window->RemoveStyle(WS_DISABLED);
    else
      window->AddStyle(WS_DISABLED);
  }
  for (cCtrl* control : group->controls) {
    if (!control->Attached()) continue;
    if (enable)
      control->RemoveCtrlStyle(WS_DISABLED);
    else
      control->AddCtrlStyle(WS_DISABLED);
  }
}

LRESULT cDialog::DoModal(int flags) {
  // A dialog that already has a window is not run again, and 0 is returned.
  if (m_hWnd) return 0;
  // The handle is null here, so End only clears the controls and the result from an earlier run.
  End(0);
  m_modeless = false;
  m_modalFlags = flags;
  // The param must be a CtrlGroup, or null, whenever the group flags are passed.
  const auto* group = static_cast<const CtrlGroup*>(m_pParam);
  if (flags & kModalHideGroup) ShowCtrlGroup(group, false);
  if (flags & kModalDisableGroup) EnableCtrlGroup(group, false);
  LRESULT result = -1;
  if (const platform::overlay::DialogTemplate* found = FindDialogTemplate(m_wID)) {
    // The procedure is copied so the callback does not reach back into this object.
    DLGPROC proc = m_pProc;
    result = platform::overlay::RunModalDialog(*found, [proc](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      return proc ? proc(window, message, wParam, lParam) : 0;
    });
  } else {
    ReportLog("dialog template %u is missing", static_cast<unsigned>(m_wID));
  }
  // The group is restored here as well as on WM_DESTROY, since the overlay may finish without
  // sending it.
  m_hWnd = nullptr;
  OnDestroy();
  return result;
}

void cDialog::OnDestroy() {
  const auto* group = static_cast<const CtrlGroup*>(m_pParam);
  if (m_modalFlags & kModalHideGroup) ShowCtrlGroup(group, true);
  if (m_modalFlags & kModalDisableGroup) EnableCtrlGroup(group, true);
}

LRESULT cDialog::DefMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The base handling runs first, and its result is returned whatever the dialog adds below.
  const LRESULT result = cWindow::DefMsgProc(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_NOTIFY:
      for (cCtrl* control : m_controls) {
        // The first control that claims the notification ends the search.
        if (control->OnNotify(wParam, lParam)) break;
      }
      break;
    case WM_KEYDOWN: {
      struct ScrollKey {
        int key;
        UINT message;
        WORD request;
      };
      // Maps navigation keys to scroll requests; Home and End page horizontally. For example,
      // VK_NEXT sends WM_VSCROLL with SB_PAGEDOWN and the vertical bar's handle, which comes back
      // through the scroll case to ScrollView.
      static constexpr ScrollKey scrollKeys[] = {{VK_PRIOR, WM_VSCROLL, SB_PAGEUP}, {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},
                                                 {VK_HOME, WM_HSCROLL, SB_PAGEUP},  {VK_END, WM_HSCROLL, SB_PAGEDOWN},
                                                 {VK_LEFT, WM_HSCROLL, SB_LINEUP},  {VK_RIGHT, WM_HSCROLL, SB_LINEDOWN},
                                                 {VK_UP, WM_VSCROLL, SB_LINEUP},    {VK_DOWN, WM_VSCROLL, SB_LINEDOWN}};
      for (const ScrollKey& scroll : scrollKeys) {
        const cScrollCtrl& bar = scroll.message == WM_HSCROLL ? m_hScroll : m_vScroll;
        if (scroll.key == static_cast<int>(wParam))
          SendMessage(window, scroll.message, scroll.request, reinterpret_cast<LPARAM>(bar.Handle()));
      }
      // Modeless dialogs do not pass keys on to their controls.
      if (!m_modeless) {
        for (cCtrl* control : m_controls) control->OnKeyDown(static_cast<int>(wParam), lParam, KeyboardHookCtrlDown());
      }
      break;
    }
    case WM_INITDIALOG:
      OnInit(wParam, lParam);
      break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const cScrollCtrl& bar = message == WM_HSCROLL ? m_hScroll : m_vScroll;
      // Only a message from this dialog's own view bar scrolls the view; the controls still see
      // every scroll message.
      if (bar.Attached() && reinterpret_cast<HWND>(lParam) == bar.Handle()) ScrollView(bar, LowWord(wParam));
      for (cCtrl* control : m_controls) {
        if (control->OnScroll(wParam, lParam)) break;
      }
      break;
    }
    case WM_DLGKEY:
      // Re-sent as WM_KEYDOWN so these keys take the same path as ordinary key presses.
      SendMessage(window, WM_KEYDOWN, wParam, lParam);
      break;
    default:
      break;
  }
  return result;
}

void cDialog::OnInit(WPARAM, LPARAM) {
  // Controls from an earlier run are dropped; the view bars attached below are added again.
  m_controls.clear();
  RefreshFrame();
  // Resizes when either wanted dimension is positive.
  if (m_layout.wanted.Width() > 0 || m_layout.wanted.Height() > 0)
    SetClientSize(m_layout.wanted.Width(), m_layout.wanted.Height());
  // Our dialog items keep their template's places: a bar is not moved to the view's edge.
  if (m_layout.scrollFlags & 1) AttachViewBar(m_hScroll);
  // Bit 1 attaches the horizontal bar and bit 2 the vertical bar, matching the sizes SetLayout
  // reserved.
  if (m_layout.scrollFlags & 2) AttachViewBar(m_vScroll);
  RECT workArea;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
  PlaceWindow(workArea);
  // The overlay draws inside the game's window: the placement is taken relative to the parent window.
  if (m_placeX != kNoPlacement && m_placeY != kNoPlacement) {
    if (platform::overlay::DialogBox* box = platform::overlay::DialogBox::FromHandle(m_hWnd)) {
      const POINT origin = m_parent ? m_parent->GetWindowPos() : POINT{};
      // The overlay box is given the parent's corner and the offset from it, or the screen origin
      // without a parent.
      box->Place(origin, POINT{m_x - origin.x, m_y - origin.y});
    }
  }
  // A failed hook is shown as an error, but initialisation goes on.
  if (!m_hook.Hook(m_hWnd, m_modeless ? 1 : 0)) {
    static const std::string failed = Sjis("KeyboardHookに失敗!");
    ErrMesBox(failed);
  }
  UpdateMousePos(0, 7);
  // Starts the previous snapshot equal to the current one so the first comparison sees no change.
  m_previousMouse = m_mouse;
}

void cDialog::AttachViewBar(cScrollCtrl& bar) {
  bar.Attach(this, SCROLLCTRLDATA{});
  AddCtrl(&bar);
}

void cDialog::ScrollView(const cScrollCtrl& bar, WORD request) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(m_hWnd, bar.Id(), SB_CTL, &info)) return;
  const int old = info.nPos;
  // Widened so that stepping past INT_MIN or INT_MAX cannot overflow before the clamp.
  const long long page = info.nPage;
  long long position = old;
  switch (request) {
    case SB_LINEUP:
      position = old - 1LL;
      break;
    case SB_LINEDOWN:
      position = old + 1LL;
      break;
    case SB_PAGEUP:
      position = old - page;
      break;
    case SB_PAGEDOWN:
      position = old + page;
      break;
    case SB_THUMBTRACK:
      position = info.nTrackPos;
      break;
    case SB_TOP:
      position = info.nMin;
      break;
    case SB_BOTTOM:
      position = info.nMax;
      break;
    // Requests not listed, such as SB_THUMBPOSITION, leave the position as it was.
    default:
      break;
  }
  info.fMask = SIF_POS;
  info.nPos = static_cast<int>(std::clamp<long long>(position, INT_MIN, INT_MAX));
  SetScrollInfo(m_hWnd, bar.Id(), SB_CTL, info);
  // Read back so the comparison uses the position the bar actually keeps.
  GetScrollInfo(m_hWnd, bar.Id(), SB_CTL, &info);
  // Redraws only when the position really moved.
  if (info.nPos != old) OnDraw();
}

void cDialog::OnCommand(WPARAM wParam, LPARAM) {
  const WORD id = LowWord(wParam), code = HighWord(wParam);
  for (cCtrl* control : m_controls) {
    if (control->Id() != id) continue;
    const int kind = control->Kind();
    // A control with a matching id but an unhandled code lets the search go on to later controls
    // with the same id; the first handled one ends it.
    if ((kind == 2 || kind == 3) && code == EN_UPDATE) {
      control->OnChange();
    } else if ((kind == 2 || kind == 3) && code == EN_KILLFOCUS) {
      control->OnKillFocus();
    } else if ((kind == 7 || kind == 8) && code == 1) {
      control->OnChange();
    } else if (kind == 8 && code == 5) {
      control->OnKillFocus();
    } else {
      continue;
    }
    break;
  }
  // Runs after every command, whether or not a control handled it.
  for (cCtrl* control : m_controls) {
    if (control->Kind() == 8) control->OnRedrawOff();
  }
}

void cDialog::AllDataToCtrl() {
  // Copies the bound data into every added control; AllCtrlToData below copies it back the other
  // way.
  for (cCtrl* control : m_controls) control->DataToCtrl();
}

void cDialog::AllCtrlToData() {
  for (cCtrl* control : m_controls) control->CtrlToData();
}

void cDialog::RefreshListCtrls() {
  for (cCtrl* control : m_controls) {
    if (control->Kind() == 8) control->Refresh();
  }
}

LRESULT cDialog::ModalDialogMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT handled = DefMsgProc(window, message, wParam, lParam);
  // WM_DESTROY always reports handled.
  if (message == WM_DESTROY) return 1;
  if (message == WM_CLOSE) {
    // Closing the dialog ends it with result 0.
    End(0);
    return 1;
  }
  return handled ? 1 : 0;
}
