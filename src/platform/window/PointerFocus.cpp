#include "platform/window/PointerFocus.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/window/RawXInput.h"
#include "platform/window/RootEvents.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace platform::window {
namespace {

// How often the server is asked at most while the pointer moves unseen.
constexpr std::chrono::milliseconds kAskAtMostEvery{100};

// Any crossing of the window, whatever its mode, and any focus change but a
// key grab's may change where the keys go. A key grab (a window manager's
// Alt+Tab) moves no focus, as SDL takes it.
bool MayMoveTheKeyboard(const XEvent& event) {
  switch (event.type) {
    case FocusIn:
    case FocusOut:
      return event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab;
    case EnterNotify:
    case LeaveNotify:
      return true;
    default:
      return false;
  }
}

// The window and its ancestors below the root, the window first; none once it is gone.
std::vector<Window> LineOf(Display* display, Window window) {
  std::vector<Window> line;
  Window root = 0, parent = window, *children = nullptr;
  unsigned count = 0;
  do {
    line.push_back(parent);
    if (!XQueryTree(display, parent, &root, &parent, &children, &count)) return {};
    if (children) XFree(children);
  } while (parent != root);
  return line;
}

bool Holds(const std::vector<Window>& line, Window window) {
  return std::find(line.begin(), line.end(), window) != line.end();
}

// The focus at PointerRoot, at the root or at an ancestor of the window sends
// the keys where the pointer is; the focus on the window itself is SDL's.
bool KeysFollowPointer(Display* display, const std::vector<Window>& line) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == PointerRoot || focus == DefaultRootWindow(display) || (focus != line.front() && Holds(line, focus));
}

// Whether the window, or a window inside it, is the one under the pointer:
// followed down from the root through the window's ancestors.
bool PointerIn(Display* display, const std::vector<Window>& line) {
  for (Window at = DefaultRootWindow(display);;) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, atX = 0, atY = 0;
    unsigned buttons = 0;
    if (!XQueryPointer(display, at, &root, &child, &rootX, &rootY, &atX, &atY, &buttons)) return false;
    if (child == line.front()) return true;
    if (!Holds(line, child)) return false;
    at = child;
  }
}

// The deepest window the pointer is in: the root where it is in no other.
Window WindowUnderPointer(Display* display) {
  for (Window at = DefaultRootWindow(display);;) {
    Window root = 0, child = None;
    int rootX = 0, rootY = 0, atX = 0, atY = 0;
    unsigned buttons = 0;
    if (!XQueryPointer(display, at, &root, &child, &rootX, &rootY, &atX, &atY, &buttons) || child == None) return at;
    at = child;
  }
}

// Whether another client holds the pointer yet: a grab of this client's own
// is refused while it does. Taken, the grab is let go at once; made on the
// window the pointer is in, it tells no window of a crossing.
bool PointerGrabbedElsewhere(Display* display) {
  const int taken = XGrabPointer(display, WindowUnderPointer(display), False, 0, GrabModeAsync, GrabModeAsync, None,
                                 None, CurrentTime);
  if (taken == GrabSuccess) XUngrabPointer(display, CurrentTime);
  return taken != GrabSuccess;
}

}  // namespace

PointerFocus::PointerFocus(SDL_Window* window) : m_window(window), m_turns(RegisterTurnTask([this] { AskIfDue(); })) {
  if (const auto handles = XWindowOf(window)) {
    // Focus changes and crossings are heard on the root too: the focus set to
    // PointerRoot, or taken from it, and a grab on the root taken or ended,
    // while the pointer is elsewhere tell the window nothing.
    m_rootEvents =
        std::make_unique<RootEventSelection>(handles->display, FocusChangeMask | EnterWindowMask | LeaveWindowMask);
    m_rawOpcode = RawEventsOpcode(handles->display);
    if (m_rawOpcode)
      m_rawMotion = std::make_unique<RawEventSelection>(handles->display, std::initializer_list<int>{XI_RawMotion});
  }
  SDL_AddEventWatch(&PointerFocus::OnSdlEvent, this);
}

PointerFocus::~PointerFocus() { SDL_DelEventWatch(&PointerFocus::OnSdlEvent, this); }

// Only SDL's pump and this watch's own focus events, on the main thread,
// queue X and window events; what other threads queue is passed over at once.
int PointerFocus::OnSdlEvent(void* self, SDL_Event* event) {
  auto* focus = static_cast<PointerFocus*>(self);
  if (const XEvent* x = XEventOf(*event)) focus->Note(*x);
  if (event->type == SDL_WINDOWEVENT) focus->NoteSdlFocus(*event);
  return 1;
}

// What the event tells is asked of the server as it stands: a crossing
// during another client's grab (a drag from its window, a grab of its own)
// says nothing of the focus in its flag. The pointer's raw motion while the
// window may miss where it goes has the server asked again, on a later turn.
void PointerFocus::Note(const XEvent& event) {
  if (m_rawOpcode && RawEventOf(event, *m_rawOpcode)) {
    m_askDue = m_askDue || MayMissThePointer();
    return;
  }
  const auto handles = XWindowOf(m_window);
  if (!handles) return;
  // A key that reaches the window while it waits tells that the keyboard
  // follows the pointer there: a warp during another client's grab on the
  // root, begun with the pointer on the root, tells nothing else.
  if (event.type == KeyPress) {
    if (!m_focused && event.xkey.window == handles->window && SDL_GetKeyboardFocus() != m_window) Decide();
    return;
  }
  if (!MayMoveTheKeyboard(event)) return;
  const Window root = DefaultRootWindow(handles->display);
  if (event.xany.window != handles->window && event.xany.window != root) return;
  // A crossing of the root tells of a grab taken on it and of its end
  // wherever the pointer is; one of another mode comes only with no grab.
  if (event.type == EnterNotify || event.type == LeaveNotify) m_grabbed = event.xcrossing.mode == NotifyGrab;
  Decide();
}

// SDL takes or lets go of a focus of its own a while after X moved it, with
// no X event left to tell: the server is asked again once SDL has.
void PointerFocus::NoteSdlFocus(const SDL_Event& event) {
  const bool focusChange =
      event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
  if (focusChange && !m_telling && event.window.windowID == SDL_GetWindowID(m_window)) m_askDue = true;
}

// While another client grabs the pointer the window hears of no crossing:
// with the keys following the pointer, the pointer may then move into the
// window unseen, or out of it after a grab taken over it.
bool PointerFocus::MayMissThePointer() const { return m_followsPointer && (!m_focused || m_grabbed); }

// A warp moves the pointer with no raw motion: while another client grabs the
// pointer over the keys' way, nothing at all may tell of it, and the server
// is asked again as long as that grab lasts.
void PointerFocus::AskIfDue() {
  const bool due = m_askDue || (m_grabbed && m_followsPointer);
  if (due && std::chrono::steady_clock::now() - m_askedAt >= kAskAtMostEvery) Decide();
}

void PointerFocus::Decide() {
  m_askedAt = std::chrono::steady_clock::now();
  m_askDue = false;
  if (SDL_GetKeyboardFocus() == m_window) m_focused = false;
  const auto handles = XWindowOf(m_window);
  const auto line = handles ? LineOf(handles->display, handles->window) : std::vector<Window>{};
  m_followsPointer = !line.empty() && KeysFollowPointer(handles->display, line);
  if (m_grabbed && m_followsPointer && !GrabbedElsewhereYet(handles->display)) m_grabbed = false;
  return m_followsPointer && PointerIn(handles->display, line) ? Gain() : Lose();
}

// A grab may end with no crossing to tell of it: where the pointer stands in
// the window that was grabbed. The server is asked then, as it is asked
// about the pointer. SDL's own hold of the pointer during a button's press
// (its mouse capture) is no other client's, and is never let go from here.
bool PointerFocus::GrabbedElsewhereYet(Display* display) const {
  if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MOUSE_CAPTURE) return true;
  return PointerGrabbedElsewhere(display);
}

void PointerFocus::Gain() {
  if (m_focused || SDL_GetKeyboardFocus() == m_window) return;
  m_focused = true;
  Tell(SDL_WINDOWEVENT_FOCUS_GAINED);
}

void PointerFocus::Lose() {
  if (!m_focused) return;
  m_focused = false;
  SDL_ResetKeyboard();
  Tell(SDL_WINDOWEVENT_FOCUS_LOST);
}

void PointerFocus::Tell(unsigned char change) {
  SDL_Event focus{};
  focus.window.type = SDL_WINDOWEVENT;
  focus.window.event = change;
  focus.window.windowID = SDL_GetWindowID(m_window);
  m_telling = true;
  SDL_PushEvent(&focus);
  m_telling = false;
}

}  // namespace platform::window
