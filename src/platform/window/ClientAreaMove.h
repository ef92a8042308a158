#pragma once
// One move of the game window's client area to a place, asked of the window
// manager and watched over the main thread's turns. Main thread only.
#include <chrono>
#include <optional>

#include "platform/window/WindowState.h"

union _XEvent;

namespace platform::window {

// Each ask puts the frame's corner where it would hold the client area at
// the place, as the window's gravity (north-west) has it; the first with
// the frame the window has now, each next one less the difference the last
// made. Three settle any offset a window manager keeps to.
class ClientAreaMove {
 public:
  // A client area already at the place asks nothing: the move is over.
  // `corner` is where the request numbered `cornerRead` read it.
  // `size` is the client area's own, which a user's move leaves as it is.
  ClientAreaMove(const XWindowHandles& x, ScreenPoint place, ClientSize size, const Frame& frame,
                 ScreenPoint corner, unsigned long cornerRead, std::chrono::milliseconds bound);

  // Where the client area is coming to: a user's move told since the last
  // ask is where it ends, whether the ask's answer is still to come or not.
  ScreenPoint Place() const { return m_overtaken.value_or(m_place); }

  // A ConfigureNotify that answers the last ask: the window manager's
  // (synthetic, which tells the client area's place on the screen) or the
  // server's. One that puts the client area at the place ends the move,
  // however soon the user moves the window on. One that tells the user's
  // move, made before the window manager (or, with none, the server) carried
  // out the ask, which puts the window back, has the user's place asked for
  // after it: told before the ask reached the server, or since, while the ask's own answer is still
  // to come (a window manager busy with both tells of the user's move last).
  // The window told at a place asked before, or at a size not its own, is
  // the window manager's doing: a late answer, or a sizing of its own.
  void Note(const _XEvent& event);

  // True once the move is over: the client area stands at its place, the
  // user moved it elsewhere, the asks are used up, no answer to the last
  // came within the bound (from the window manager around the window), or
  // the window is gone. Once at its place, the window is the user's: a move
  // after that is not undone. The window manager may answer first, or move
  // the frame in steps: a corner not at the place is asked again only once
  // it has stood still.
  bool Over();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kAsks = 3;
  static constexpr std::chrono::milliseconds kStill{150};

  void Ask(ScreenPoint corner);
  void Answered();
  bool MovedByTheUser(ScreenPoint corner) const;
  bool FurtherAway(ScreenPoint corner) const;
  void Reached();
  void TakeUsersPlace(ScreenPoint place, ScreenPoint corner);
  bool Framed() const;

  XWindowHandles m_x;
  ScreenPoint m_place;
  ClientSize m_size;
  FrameBorders m_borders;                    // the frame's, as measured
  std::optional<ScreenPoint> m_askedBefore;  // the place asked before the user's was taken
  ScreenPoint m_frame;                       // the frame's corner last asked for
  std::chrono::milliseconds m_bound;
  int m_asks = 0;
  unsigned long m_cornerRead;              // the request that read the corner the last ask started from
  unsigned long m_askedSerial = 0;         // the last ask's request
  ScreenPoint m_last;                      // the client area's corner last seen
  bool m_answered = false;                 // the window manager has answered the last ask, or moved the window
  bool m_reached = false;                  // the window manager told the client area at the place
  std::optional<ScreenPoint> m_overtaken;  // a user's place told since the last ask, before its answer
  Clock::time_point m_giveUp, m_still;
};

}  // namespace platform::window
