#include "platform/window/ClientAreaPlace.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <utility>

#include "platform/window/ClientAreaMove.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {

ClientAreaPlace::ClientAreaPlace(SDL_Window* window)
    : m_window(window),
      m_events(RegisterSdlEventHandler([this](const SDL_Event& event) { Note(event); })),
      m_turns(RegisterTurnTask([this] { Turn(); })) {
  ClientSize size;
  SDL_GetWindowSize(window, &size.width, &size.height);
  m_judge.SizeTo(size);
  const auto x = XWindowOf(window);
  if (!x) return;
  m_sizing = SizingOf(*x);
  // The frame's coming and the moves' answers are X events of the window.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

ClientAreaPlace::~ClientAreaPlace() = default;

void ClientAreaPlace::MoveTo(ScreenPoint place, std::chrono::milliseconds bound) { Keep(place, {}, bound); }

void ClientAreaPlace::Keep(ScreenPoint place, Hold hold, std::chrono::milliseconds bound) {
  m_judge.Put(place);
  m_hold = std::move(hold);
  m_bound = bound;
  Apply();
}

ScreenPoint ClientAreaPlace::PlaceFor(const std::optional<Frame>& frame) const {
  const ScreenPoint place = *m_judge.Place();
  return m_hold ? m_hold(place, frame ? frame->shown : FrameBorders{}, m_judge.OwnSize()) : place;
}

// A window not shown yet is put at the place as it stands, and put there
// again once it shows, when the frame around it is known.
void ClientAreaPlace::Apply() { ApplyFrom(LookNow()); }

void ClientAreaPlace::ApplyFrom(const Look& look) {
  m_judge.PutBack();
  m_move.reset();
  m_movedSinceMap.reset();
  m_settledTopLevel = 0;
  const auto x = XWindowOf(m_window);
  const ScreenPoint place = PlaceFor(look.frame);
  if (!x || !look.frame || !look.corner) {
    SDL_SetWindowPosition(m_window, place.x, place.y);
    if (x) Follow(*x);
    m_frameToLookFor = x.has_value();
    return;
  }
  m_move = std::make_unique<ClientAreaMove>(*x, place, m_judge.OwnSize(), *look.frame, *look.corner, look.cornerRead,
                                            m_bound);
}

ClientAreaPlace::Look ClientAreaPlace::LookNow() const {
  Look look;
  look.frame = ReadFrame(m_window);
  const auto x = XWindowOf(m_window);
  if (!x) return look;
  look.cornerRead = NextRequest(x->display);
  look.corner = CornerOnScreen(*x);
  return look;
}

std::optional<ScreenPoint> ClientAreaPlace::Coming() const {
  if (m_move) return m_move->Place();
  // With the frame it last stood in: the one coming is not known before it shows.
  if (m_frameToLookFor && m_judge.Place()) return PlaceFor(m_settledFrame);
  return m_sizing.ByOthers() ? m_judge.Place() : std::nullopt;
}

void ClientAreaPlace::SizeTo(ClientSize size) {
  m_judge.SizeTo(size);
  m_sizing.size = size;
  SDL_SetWindowSize(m_window, size.width, size.height);
}

void ClientAreaPlace::SetSizeable(bool sizeable) {
  SDL_SetWindowResizable(m_window, sizeable ? SDL_TRUE : SDL_FALSE);
  // SDL's size hints fix it at the size it has; the window's events tell the record anew.
  m_sizing.fixed = sizeable ? std::nullopt : std::optional(m_sizing.size);
}

// SDL moves the window to its own idea of the place as it fixes it, and that
// idea lags behind a frame moved with no event to the window: SDL is told the
// place first.
void ClientAreaPlace::FixAt(ClientSize size) {
  if (const auto place = State().place) SDL_SetWindowPosition(m_window, place->x, place->y);
  SizeTo(size);
  SDL_SetWindowResizable(m_window, SDL_FALSE);
  m_sizing.fixed = size;
}

// A move told just before the window was hidden may not have been followed:
// a window that is not shown is not watched.
void ClientAreaPlace::SettlePlace() {
  const auto x = XWindowOf(m_window);
  if (!x) return;
  const WindowSizing sizing = SizingOf(*x);
  if (const auto corner = HiddenInItsFrame(*x))
    m_judge.Seen(corner, sizing, NextRequest(x->display) - 1, PlaceJudge::Clock::now());
  m_judge.Read(sizing);
}

// A window the window manager hides in the frame it stood in (another
// workspace, shaded) keeps its place there: the client area's corner.
std::optional<ScreenPoint> ClientAreaPlace::HiddenInItsFrame(const XWindowHandles& x) const {
  if (m_move || m_frameToLookFor || !m_settledFrame || (MapState(x) == IsViewable && !Shaded(x))) return std::nullopt;
  const unsigned long topLevel = TopLevelOf(x.display, x.window);
  if (topLevel != m_settledTopLevel || topLevel == x.window) return std::nullopt;
  const auto borders = MeasureFrameBorders(x, topLevel);
  if (!borders || !borders->PlaceTheClientAlike(m_settledFrame->measured)) return std::nullopt;
  return CornerOnScreen(x);
}

void ClientAreaPlace::ReadMapState() {
  m_mapStateDue = true;
  ReadMapStateOnceCaughtUp();
}

// SDL takes the window as shown or not from its events, and acts on it (a
// maximise asked of a window it takes as hidden is one the window manager
// never hears of): the record is read anew once SDL has what the server
// tells before its answer.
void ClientAreaPlace::ReadMapStateOnceCaughtUp() {
  const auto x = XWindowOf(m_window);
  if (!m_mapStateDue || !x) return;
  Follow(*x);
  const bool mapped = MapState(*x) != IsUnmapped;
  if (StructureEventsQueued(*x)) return;
  m_mapStateDue = false;
  m_mapped = mapped;
  m_minimised = HeldMinimised(*x);
}

WindowSizing ClientAreaPlace::Sizing() const { return XWindowOf(m_window) ? m_sizing : StateOffX().sizing; }

bool ClientAreaPlace::Mapped() const { return XWindowOf(m_window) ? m_mapped : StateOffX().mapped; }

bool ClientAreaPlace::Minimised() const { return XWindowOf(m_window) ? m_minimised : StateOffX().minimised; }

bool ClientAreaPlace::MinimisedNow() const {
  const auto x = XWindowOf(m_window);
  return x ? HeldMinimised(*x) : StateOffX().minimised;
}

WindowState ClientAreaPlace::State() const {
  if (!XWindowOf(m_window)) return StateOffX();
  WindowState state{m_judge.LatestPlace(), m_judge.LatestOwnSize(), m_sizing, m_mapped, m_minimised};
  if (const auto coming = Coming()) state.place = coming;
  if (!state.place) state.place = SdlPlace();  // not placed yet: where SDL made it
  return state;
}

// SDL's window flags and place, where it drives the window through no X server.
WindowState ClientAreaPlace::StateOffX() const {
  WindowState state;
  state.place = SdlPlace();
  state.ownSize = m_judge.OwnSize();
  SDL_GetWindowSize(m_window, &state.sizing.size.width, &state.sizing.size.height);
  const Uint32 flags = SDL_GetWindowFlags(m_window);
  state.sizing.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  state.sizing.fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  state.mapped = (flags & SDL_WINDOW_SHOWN) != 0;
  state.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
  if ((flags & SDL_WINDOW_RESIZABLE) == 0) state.sizing.fixed = state.sizing.size;
  return state;
}

ScreenPoint ClientAreaPlace::SdlPlace() const {
  ScreenPoint place;
  SDL_GetWindowPosition(m_window, &place.x, &place.y);
  return place;
}

namespace {

// The events by which a window's place, size or frame change; a window
// manager's maximise or full screen sizes the window as well, and may be
// told only after it has moved and sized it; a frame's extents may be told
// after it has changed.
bool MayMoveOrSize(const XEvent& event) {
  switch (event.type) {
    case PropertyNotify:
      return event.xproperty.atom == XInternAtom(event.xany.display, "_NET_WM_STATE", False) ||
             event.xproperty.atom == XInternAtom(event.xany.display, "_NET_FRAME_EXTENTS", False);
    case ConfigureNotify:
    case ReparentNotify:
    case MapNotify:
    case UnmapNotify:
    case GravityNotify:
      return true;
    default:
      return false;
  }
}

// The events by which a window is mapped, unmapped or minimised: the
// window manager tells a minimise in WM_STATE, and in _NET_WM_STATE.
bool MayMapOrMinimise(const XEvent& event) {
  if (event.type == PropertyNotify)
    return event.xproperty.atom == XInternAtom(event.xany.display, "WM_STATE", False) ||
           event.xproperty.atom == XInternAtom(event.xany.display, "_NET_WM_STATE", False);
  return event.type == MapNotify || event.type == UnmapNotify || event.type == ReparentNotify;
}

}  // namespace

// SDL passes over the reparent and the map that follow an unmap (a window
// manager framing a window shown), so the frame is looked for once the
// window is mapped again.
void ClientAreaPlace::Note(const SDL_Event& event) {
  const XEvent* xevent = XEventOf(event);
  const auto x = XWindowOf(m_window);
  if (!xevent || !x) return;
  // The frame's moves and the window's own are looked at on the next turn;
  // keys and the pointer's motion ask the server nothing.
  const bool ofTheWindow = xevent->xany.window == x->window;
  if ((ofTheWindow || xevent->xany.window == m_settledTopLevel) && MayMoveOrSize(*xevent)) m_changed = true;
  if (xevent->type == DestroyNotify && m_leavingManager && xevent->xdestroywindow.window == m_leavingManager) {
    m_leavingManager = 0;
    m_changed = true;
  }
  if (!ofTheWindow) return;
  if (xevent->type == PropertyNotify && xevent->xproperty.atom == XInternAtom(x->display, "_NET_WM_STATE", False))
    m_judge.StateTold(xevent->xany.serial);
  Follow(*x);
  if (MayMapOrMinimise(*xevent)) m_mapStateDue = true;
  if (m_move) m_move->Note(*xevent);
  NoteFrameAndMap(*x, *xevent);
}

// A move told after the window's map while its frame is still looked for
// came once the window manager had placed it: the player may look only
// later (a busy machine), after a user moved the window on.
void ClientAreaPlace::NoteFrameAndMap(const XWindowHandles& x, const XEvent& event) {
  switch (event.type) {
    case ReparentNotify:
      m_framed = event.xreparent.parent != DefaultRootWindow(x.display);
      break;
    case MapNotify:
      m_mapSeen = true;
      m_movedSinceMap.reset();
      break;
    case UnmapNotify:
      m_mapSeen = false;
      m_movedSinceMap.reset();
      if (!m_framed) m_frameToLookFor = true;
      break;
    case ConfigureNotify:
      // A framed window's own configuration tells its place in the frame; the window manager's tells the screen's.
      if (m_frameToLookFor && m_mapSeen && (event.xconfigure.send_event || !m_framed))
        m_movedSinceMap = ScreenPoint{event.xconfigure.x, event.xconfigure.y};
      break;
    default:
      break;
  }
}

namespace {

// The window manager's window that holds the screen's WM_S0 selection; 0 while none does.
unsigned long WindowManagerWindow(const XWindowHandles& x) {
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(x.display));
  return XGetSelectionOwner(x.display, XInternAtom(x.display, selection.c_str(), False));
}

// The window manager holding WM_S0 now, watched for its end (its window's
// destruction); 0 when none holds it. Asked again once watched: one that
// ended before the watch reached the server tells nothing.
unsigned long WatchWindowManagerEnd(const XWindowHandles& x) {
  const unsigned long manager = WindowManagerWindow(x);
  if (!manager) return 0;
  XSelectInput(x.display, manager, StructureNotifyMask);
  return WindowManagerWindow(x) == manager ? manager : 0;
}

// A window manager runs: one holds WM_S0, or the root's redirection (twm holds no selection).
bool WindowManagerRuns(const XWindowHandles& x) {
  XWindowAttributes root{};
  return WindowManagerWindow(x) || (XGetWindowAttributes(x.display, DefaultRootWindow(x.display), &root) &&
                                    (root.all_event_masks & SubstructureRedirectMask));
}

// Where a frame taken away leaves the client area that stood at `place`
// in it: there still (the server keeps it there as a window manager ends),
// or at the frame's corner, measured or as told (where a window manager
// that quits puts it).
bool LeftWhereItsFrameWas(ScreenPoint corner, ScreenPoint place, const Frame& frame) {
  const auto cornerOf = [&](const FrameBorders& borders) {
    return ScreenPoint{place.x - borders.left, place.y - borders.top};
  };
  return corner == place || corner == cornerOf(frame.measured) || corner == cornerOf(frame.shown);
}

}  // namespace

// A window made anew (a renderer that needs another kind) starts unmapped on the root window.
void ClientAreaPlace::Follow(const XWindowHandles& x) {
  if (m_xWindow == x.window) return;
  m_xWindow = x.window;
  m_framed = m_frameToLookFor = m_mapSeen = false;
  m_judge.Restart();
  m_mapped = m_minimised = false;
  m_mapStateDue = true;
  m_settledTopLevel = 0;
  m_leavingManager = 0;
}

// A window the window manager maximises or makes full screen during a move
// stands where it puts it: the move ends there, and what follows puts the
// window back once it has its own size again.
void ClientAreaPlace::Turn() {
  ReadMapStateOnceCaughtUp();
  if (m_frameToLookFor) LookForFrame();
  if (m_move && ((m_changed && SizedByOthers()) || m_move->Over())) {
    m_move.reset();
    Settle();
  }
  if (!m_move && !m_frameToLookFor && std::exchange(m_changed, false)) FollowChanges();
  if (!m_changed) m_judge.Wait(PlaceJudge::Clock::now());
}

bool ClientAreaPlace::SizedByOthers() {
  const auto x = XWindowOf(m_window);
  if (x) m_sizing = SizingOf(*x);
  return x && m_sizing.ByOthers();
}

// A frame's moves come to the client as a window manager tells them, which
// not every one does: the frame's own are heard as well.
void ClientAreaPlace::Settle() {
  const auto x = XWindowOf(m_window);
  m_settledTopLevel = x ? TopLevelOf(x->display, x->window) : 0;
  const auto frame = ReadFrame(m_window);
  if (x && m_settledTopLevel != x->window) XSelectInput(x->display, m_settledTopLevel, StructureNotifyMask);
  const auto corner = x ? CornerOnScreen(*x) : std::nullopt;
  // A frame shown in passing is not the one the window stands in.
  if (!frame || !frame->HoldsTheClientArea(m_settledFrame)) return;
  if (x) m_sizing = SizingOf(*x);
  // Nor is the frame of a window the window manager sized: metacity's
  // frame of a maximised window hides no borders, its restored one does.
  if (!m_sizing.ByOthers()) m_settledFrame = frame;
  if (!x || !corner) return;
  m_judge.Stood(*corner, m_sizing);
}

// Once the window has stood at its place, the place it is moved to in the
// same frame is the user's, kept from then on, unless the window manager
// sizes it there at once (the judge's). A frame that comes anew (a window manager
// restarted or replaced) or changes its borders is the window manager's
// doing: the client area goes back to the user's place. A window the window
// manager maximised or made full screen stands where it puts it, one of
// fixed size asks for its own size back, and each goes back to the user's
// place once it has its own size again.
void ClientAreaPlace::FollowChanges() {
  const auto x = XWindowOf(m_window);
  if (!x) return;
  // Framed anew, its frame not shown yet: SDL passes over the map that
  // follows an unmap, so the frame is looked for until it shows. A window
  // unmapped (hidden, minimised) is watched again at its own map.
  if (const int state = MapState(*x); state != IsViewable) {
    m_frameToLookFor = state == IsUnviewable;
    return;
  }
  const unsigned long frame = TopLevelOf(x->display, x->window);
  const auto corner = CornerOnScreen(*x);
  const WindowSizing sizing = SizingOf(*x);
  // What the server tells with this request's number or a later one it tells after the state's read.
  const unsigned long read = NextRequest(x->display) - 1;
  m_sizing = sizing;
  const auto borders = ReadFrame(m_window);
  // A frame that does not hold the client area is shown in passing (the
  // animation of a minimise or a restore): no place is read off it.
  if (!sizing.ByOthers() && borders && !borders->HoldsTheClientArea(m_settledFrame)) return;
  const bool inTheSettledFrame = corner && InTheSettledFrame(frame, borders);
  // Framed anew while it was read: the next change tells of it.
  if (inTheSettledFrame && frame != TopLevelOf(x->display, x->window)) return;
  const auto seen = inTheSettledFrame ? corner : std::nullopt;
  switch (m_judge.Seen(seen, sizing, read, PlaceJudge::Clock::now())) {
    case PlaceJudge::Then::AskForOwnSize:
      return AskForOwnSize(*x, sizing);
    case PlaceJudge::Then::GoBack:
      return AfterANewFrame(*x, frame);
    case PlaceJudge::Then::Stay:
      return;
  }
}

// The place a window manager leaves the window at as it quits is its own:
// once it has ended, the window goes back to the user's place, unless it
// was moved from there since, with no window manager left to move it: by
// the user. One still quitting is not asked (its answer never comes); its
// end is awaited.
void ClientAreaPlace::AfterANewFrame(const XWindowHandles& x, unsigned long topLevel) {
  const bool unframed = Unframed(x, topLevel);
  m_leavingManager = unframed ? WatchWindowManagerEnd(x) : 0;
  if (m_leavingManager) return;
  // Judged from the corner the move back would start from: a move told after it is the move's to hear of.
  const Look look = LookNow();
  const bool movedSince = unframed && look.corner && !WindowManagerRuns(x) &&
                          !LeftWhereItsFrameWas(*look.corner, *m_judge.Place(), *m_settledFrame);
  if (m_judge.Place() && !movedSince) return ApplyFrom(look);
  Settle();
}

// It stood at the user's place in a window manager's frame, and stands on the root now.
bool ClientAreaPlace::Unframed(const XWindowHandles& x, unsigned long topLevel) const {
  return topLevel == x.window && m_settledTopLevel && m_settledTopLevel != x.window && m_settledFrame &&
         m_judge.Place();
}

bool ClientAreaPlace::InTheSettledFrame(unsigned long topLevel, const std::optional<Frame>& frame) const {
  if (topLevel != m_settledTopLevel || frame.has_value() != m_settledFrame.has_value()) return false;
  return !frame || frame->measured.PlaceTheClientAlike(m_settledFrame->measured);
}

// The frame is known once the window shows: a window manager maps its frame
// last, when it has placed it.
void ClientAreaPlace::LookForFrame() {
  const auto x = XWindowOf(m_window);
  if (!x || MapState(*x) != IsViewable) return;
  const bool framed = TopLevelOf(x->display, x->window) != x->window;
  // A maximised or full-screen window stands where the window manager puts
  // it, until it has its own size again.
  const bool sized = SizedByOthers();
  m_judge.Read(m_sizing);
  const Look look = LookNow();
  // A move since the map, told before the corner's read, is noted first;
  // the move from here hears of any told after it.
  if (!look.corner || StructureEventsQueued(*x)) return;
  m_frameToLookFor = false;
  m_framed = framed;
  m_judge.ShownSized(m_sizing);
  m_changed = sized;
  const auto movedSinceMap = std::exchange(m_movedSinceMap, std::nullopt);
  if (sized) return;
  // Moved far from the place since it showed, the window stands where the user put it.
  if (m_judge.Place() &&
      !(movedSinceMap && look.frame && BeyondTheFrame(*movedSinceMap, PlaceFor(look.frame), look.frame->measured)))
    ApplyFrom(look);
  else
    Settle();
}

}  // namespace platform::window
