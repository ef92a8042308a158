#pragma once
// The client area's place on the screen, kept through what window managers
// do with the window's frame. Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/MainThread.h"
#include "platform/window/PlaceJudge.h"
#include "platform/window/WindowState.h"

struct SDL_Window;
union SDL_Event;
union _XEvent;

namespace platform::window {

class ClientAreaMove;

// The client area's place on the screen, as the player puts it and keeps it
// through what window managers do with the window's frame, and the window's
// record (WindowState) that it keeps from the window's X events.
// Moves are asked and their answers watched on the main thread's turns:
// neither the caller nor the game's frames wait for a window manager. Main
// thread only.
class ClientAreaPlace {
 public:
  explicit ClientAreaPlace(SDL_Window* window);
  ~ClientAreaPlace();
  ClientAreaPlace(const ClientAreaPlace&) = delete;
  ClientAreaPlace& operator=(const ClientAreaPlace&) = delete;

  // The place the client area takes for the place asked, given the frame
  // around it (all 0 while none is known) and the client area's own size,
  // which it has there.
  using Hold = std::function<ScreenPoint(ScreenPoint asked, const FrameBorders& frame, ClientSize size)>;

  // Puts the client area's corner at `place`. A window manager that puts
  // the frame's corner where the client asked (twm), or adds an offset of
  // its own, is asked again less the difference it made once the window
  // stands still; an ask that no answer follows within `bound` ends the
  // move. A move takes the place of one still going on, and of a hold.
  void MoveTo(ScreenPoint place, std::chrono::milliseconds bound);
  // Puts the client area at `place` as `hold` has it, now and each time the
  // frame around the window becomes known again: once it is shown, and
  // when a window manager frames it anew.
  void Keep(ScreenPoint place, Hold hold, std::chrono::milliseconds bound);
  // The place the client area is being put at: a move going on, a frame
  // that may be coming, which the client area goes back from, or the place
  // kept while the window manager has sized the window. None otherwise.
  // Never a round trip.
  std::optional<ScreenPoint> Coming() const;
  // Sizes the client area as the player asks: the size it has of its own,
  // and its size in the record until the server tells another, as SDL has it.
  void SizeTo(ClientSize size);
  // Lets the user size the window by its frame, or fixes it at the size it has.
  void SetSizeable(bool sizeable);
  // Fixes a sizeable window again at `size`, its own, where it stands.
  void FixAt(ClientSize size);
  // Reads anew whether the window is mapped and minimised: for a show or a
  // hide of SDL's, which takes the window's map or unmap out of the queue.
  void ReadMapState();
  // Reads the window's state now, so that the place it last stood at is
  // known to be the user's or not: for the close, which stores it.
  void SettlePlace();
  // Whether the window is mapped, and minimised, as last read: never a round trip.
  bool Mapped() const;
  bool Minimised() const;
  // Whether the window manager holds the window minimised now: for the
  // close, which stores no place of a minimised window.
  bool MinimisedNow() const;
  // How the window is sized, as last read: never a round trip. Off X, SDL's idea of it.
  WindowSizing Sizing() const;
  // The window as the player knows it, its place the one it is being put
  // at while it is: never a round trip. Off X, SDL's idea of it.
  WindowState State() const;

 private:
  // A window manager started after the window was shown frames it as it
  // stands, which moves the client area by the frame's thickness: the
  // client area goes back to its place once the framed window shows.
  void Note(const SDL_Event& event);
  void NoteFrameAndMap(const XWindowHandles& x, const _XEvent& event);
  void Turn();
  void ReadMapStateOnceCaughtUp();
  void LookForFrame();
  // The place asked, as the hold has it with the frame there is (none known: no frame).
  ScreenPoint PlaceFor(const std::optional<Frame>& frame) const;
  // The frame and the client area's corner, read last, and the
  // number of the request that read it: what was told before that is in
  // the event queue once it is read.
  struct Look {
    std::optional<Frame> frame;
    std::optional<ScreenPoint> corner;
    unsigned long cornerRead = 0;
  };
  Look LookNow() const;
  void Apply();
  void ApplyFrom(const Look& look);
  void Follow(const XWindowHandles& x);
  void FollowChanges();
  bool SizedByOthers();
  // The window stands where it was put: what moves it from here on is watched.
  void Settle();
  WindowState StateOffX() const;
  ScreenPoint SdlPlace() const;
  // The client area stands in the frame it settled in as it did then.
  bool InTheSettledFrame(unsigned long topLevel, const std::optional<Frame>& frame) const;
  // The window stands in a frame other than the one it settled in, or in none.
  void AfterANewFrame(const XWindowHandles& x, unsigned long topLevel);
  bool Unframed(const XWindowHandles& x, unsigned long topLevel) const;
  // The client area's corner where the window manager hides the window in
  // the frame it stood in; none for a window shown, or framed otherwise.
  std::optional<ScreenPoint> HiddenInItsFrame(const XWindowHandles& x) const;

  SDL_Window* m_window;
  std::chrono::milliseconds m_bound{0};
  // The user's place and the client area's own size: where the player last
  // asked for it, or it last stood, as the window's events tell whose it is.
  PlaceJudge m_judge;
  WindowSizing m_sizing;                       // as last read
  bool m_mapped = false, m_minimised = false;  // as last read
  Hold m_hold;
  unsigned long m_xWindow = 0;  // the X window the frame's state below is of
  bool m_framed = false;
  bool m_frameToLookFor = false;  // unmapped with no frame: a window manager may be framing it
  bool m_mapSeen = false;         // the window's map came, and no unmap since
  // The window manager's own window (its WM_S0 selection's) whose end is
  // awaited: it took the window's frame away, and is quitting.
  unsigned long m_leavingManager = 0;
  std::optional<ScreenPoint> m_movedSinceMap;  // where a move told since then put the client area
  unsigned long m_settledTopLevel = 0;  // the top level the window stood at its place in; 0 while it is put there
  std::optional<Frame> m_settledFrame;  // the frame it last stood in, as it was then
  bool m_mapStateDue = true;            // an event may have mapped, unmapped or minimised the window since it was read
  bool m_changed = false;               // an event of the window or its frame came since it was last looked at
  std::unique_ptr<ClientAreaMove> m_move;
  TurnRegistration m_events;
  TurnRegistration m_turns;
};

}  // namespace platform::window
