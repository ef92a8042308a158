#pragma once
// Whose the game window's place is: the user's, or one a window manager put
// it at as it sized it. Judged from what the window's events and the reads
// of its state tell, with no call to the X server of its own, so that each
// window manager's sequence of events can be played to it. Main thread only.
#include <chrono>
#include <optional>

#include "platform/window/WindowState.h"

namespace platform::window {

class PlaceJudge {
 public:
  using Clock = std::chrono::steady_clock;
  // fluxbox moves a window it maximises or makes full screen an instant
  // before it sizes it and tells the state. A place the window came to at
  // its own size that is seen to stand this long with no sizing is the
  // user's: window managers that tell no state for a move (most) are never
  // waited on.
  static constexpr std::chrono::milliseconds kSizingStep{50};
  // A window manager restores a window in steps (its state first, its size
  // after): a window at another size than its own this long after its
  // state was taken away has been restored at that size.
  static constexpr std::chrono::milliseconds kRestoring{500};

  // The user's place (none before the window has one) and the size the
  // client area has of its own: what a maximise or full screen sized it from.
  std::optional<ScreenPoint> Place() const { return m_place; }
  ClientSize OwnSize() const { return m_ownSize; }
  // The place and own size the window stands at: one being judged, or the user's.
  std::optional<ScreenPoint> LatestPlace() const;
  ClientSize LatestOwnSize() const;

  // The player puts the client area at `place`: the user's from now on.
  void Put(ScreenPoint place);
  // The player puts it back at the user's place: a place judged is left.
  void PutBack() { m_judged.reset(); }
  // The player sizes the client area: its own size.
  void SizeTo(ClientSize size);
  // The window is another (made anew): nothing the last one did counts.
  void Restart();

  // The window stood at `corner` where the player put it, or as its frame
  // was first found: the user's place, unless others size it (a maximise
  // that came as it was put there): then where it stands is theirs.
  void Stood(ScreenPoint corner, const WindowSizing& sizing);
  // The window first showed sized as `sizing`: maximised by a window
  // manager as it mapped it, where it stands is theirs.
  void ShownSized(const WindowSizing& sizing);

  // What the player does after a look at the window.
  enum class Then {
    Stay,           // nothing: the place is the user's, or judged
    AskForOwnSize,  // sized by others: a window of fixed size asks for its own size back (again, as
                    // the window manager goes on sizing it, not for ever)
    GoBack,         // a place not the user's: back to the user's, as the frame allows
  };
  // A look at `now`, by the requests up to `read`, found the window sized as
  // `sizing`, at `corner` in the frame it stood in (none: in another frame,
  // or none). A place it came to at its own size is the user's once a state
  // told after it says so, or it is seen to stand there the sizing step's
  // time; a sizing by others seen sooner shows it was their sizing's first
  // step. A
  // maximise or full screen that follows never takes the user's place back:
  // once the window has its own size again (or its restore has ended at
  // another), it goes back there.
  Then Seen(std::optional<ScreenPoint> corner, const WindowSizing& sizing, unsigned long read, Clock::time_point now);
  // The window manager told the window's state in the event numbered `serial`.
  void StateTold(unsigned long serial);
  // The window's state read when the place is needed: the place judged is
  // the user's, unless others size the window and it was not seen to stand
  // the sizing step's time.
  void Read(const WindowSizing& sizing);
  // A turn at `now` with nothing told of the window since the last look: the
  // window stands still, and a place judged that it has stood at for the
  // sizing step's time is the user's. A turn that comes late, after events,
  // tells nothing of how long it stood.
  void Wait(Clock::time_point now);

 private:
  struct Judged {
    ScreenPoint corner;
    ClientSize size;
    unsigned long read = 0;
    Clock::time_point seen, stillAt;  // first seen there, and last known to stand there
    bool stateToldSince = false;
  };
  void Moved(ScreenPoint corner, const WindowSizing& sizing, unsigned long read, Clock::time_point now);
  bool StoodTheStep() const { return m_judged && m_judged->stillAt - m_judged->seen >= kSizingStep; }
  bool Restoring(const WindowSizing& sizing, Clock::time_point now);
  void Take();

  std::optional<ScreenPoint> m_place;
  ClientSize m_ownSize;
  std::optional<Judged> m_judged;  // a place the window came to at its own size, whose it is not told yet
  // Maximised or full screen (or shown sized) since it last had its own
  // size: where it then stands is theirs.
  bool m_sizedWithAState = false;
  std::optional<Clock::time_point> m_restoringSince;  // first seen unsized at another size since
  static constexpr int kSizeAsks = 3;
  int m_sizeAsks = 0;                         // asks for its own size back since it last had it
  std::optional<WindowSizing> m_sizingAsked;  // how it was sized at the last
};

}  // namespace platform::window
