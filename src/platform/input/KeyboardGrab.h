#pragma once
// The keys while another client grabs the keyboard from the game's window (a
// window manager's Alt+Tab switcher, a client's XGrabKeyboard): the X server
// sends their events to that client, and the game, active all the while,
// would read a key let go meanwhile as held until the grab ends, and after.
// XInput's raw releases, which come whatever grabs the keyboard, are watched
// only while the grab lasts; a key the input snapshot holds (Input.h) that
// the raw release tells up is let go as the window's own release, so that
// SDL and the snapshot both have it up. At the grab's end the keyboard is
// asked once, and every key is read as it is now: a held key it has up is
// let go, and a game key it has down that is not held is pressed, whatever
// was heard or missed meanwhile. So is it whenever the keyboard comes back
// otherwise: the window activated with a key held from another window,
// whose press went there. Main thread only.
#include <memory>
#include <optional>

#include "platform/input/KeysDown.h"

struct SDL_Window;
union SDL_Event;
union _XEvent;

namespace platform {

namespace window {
class RawEventSelection;
}

class KeyboardGrabWatch {
 public:
  explicit KeyboardGrabWatch(SDL_Window* window);
  ~KeyboardGrabWatch();
  KeyboardGrabWatch(const KeyboardGrabWatch&) = delete;
  KeyboardGrabWatch& operator=(const KeyboardGrabWatch&) = delete;

 private:
  // Sees every X event as SDL's pump queues it, while XInput's data is held.
  static int OnSdlEvent(void* self, SDL_Event* event);
  void Note(const _XEvent& event);
  void NoteFocus(const _XEvent& event);
  void NoteSdlFocus(const SDL_Event& event);
  void GrabTaken();
  void KeyboardGone();
  void KeyboardBack();
  void ReadKeysAsTheyAreNow();
  void PutBack(unsigned keyCode, bool down);

  SDL_Window* m_window;
  _XDisplay* m_display = nullptr;
  unsigned long m_xWindow = 0;
  std::optional<int> m_rawOpcode;                            // none: XInput tells nothing through a grab
  PlacesOfKeyCodes m_places;                                 // of the game's keys, which are read as they are
  bool m_grabbed = false;                                    // another client holds the keyboard the window had
  std::unique_ptr<window::RawEventSelection> m_rawReleases;  // while it does
};

}  // namespace platform
