#include "platform/window/PointerFocus.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

// How often the server is asked while the pointer may move unseen.
constexpr std::chrono::milliseconds kAskEvery{100};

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

}  // namespace

PointerFocus::PointerFocus(SDL_Window* window)
    : m_window(window), m_turns(RegisterTurnTask([this] { AskAgainWhileUnseen(); })) {
  SDL_AddEventWatch(&PointerFocus::Watch, this);
}

PointerFocus::~PointerFocus() { SDL_DelEventWatch(&PointerFocus::Watch, this); }

// Only SDL's pump, on the main thread, queues X events; what other threads
// queue is passed over at once.
int PointerFocus::Watch(void* self, SDL_Event* event) {
  if (const XEvent* x = XEventOf(*event)) static_cast<PointerFocus*>(self)->Note(*x);
  return 1;
}

// What the event tells is asked of the server as it stands: a crossing
// during another client's grab (a drag from its window, a grab of its own)
// says nothing of the focus in its flag.
void PointerFocus::Note(const XEvent& event) {
  if (!MayMoveTheKeyboard(event)) return;
  const auto handles = XWindowOf(m_window);
  if (!handles || event.xany.window != handles->window) return;
  if (event.type == EnterNotify || event.type == LeaveNotify) m_grabbed = event.xcrossing.mode == NotifyGrab;
  Decide();
}

// While another client grabs the pointer the window hears of no crossing,
// and SDL lets go of a focus of its own a while after X moved it, with no
// event left to tell. So while the keys follow the pointer and the window
// may miss where it goes (a grab taken over it, or the game without the
// keys), the server is asked again now and then.
void PointerFocus::AskAgainWhileUnseen() {
  if (!m_followsPointer || (m_focused && !m_grabbed)) return;
  if (std::chrono::steady_clock::now() - m_askedAt >= kAskEvery) Decide();
}

void PointerFocus::Decide() {
  m_askedAt = std::chrono::steady_clock::now();
  if (SDL_GetKeyboardFocus() == m_window) m_focused = false;
  const auto handles = XWindowOf(m_window);
  const auto line = handles ? LineOf(handles->display, handles->window) : std::vector<Window>{};
  m_followsPointer = !line.empty() && KeysFollowPointer(handles->display, line);
  return m_followsPointer && PointerIn(handles->display, line) ? Gain() : Lose();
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
  SDL_PushEvent(&focus);
}

}  // namespace platform::window
