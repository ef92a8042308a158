#pragma once
// Message boxes. The dialog layer installs the real box; until then, in
// headless runs and whenever the answer script has an answer, a box never
// blocks: it takes the scripted answer, else its default, and logs the line
// "MesBox : caption : text -> ANSWER (script|default)".
#include <functional>
#include <span>
#include <string_view>

#include "platform/WinTypes.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform {

// Shows a real box (text and caption are CP932) and returns the button chosen,
// or 0 when it cannot be shown (no display), as a box that cannot be made does,
// or when a close refused it while it was opening.
using MessageBoxSink = std::function<int(std::string_view text, std::string_view caption, UINT type)>;
void SetMessageBoxSink(MessageBoxSink sink);

struct MessageBoxButton {
  int id;
  std::string_view name;  // as the answer script names it
};
// The buttons of a box type, left to right.
std::span<const MessageBoxButton> ButtonsOf(UINT type);

// The answer a box takes without a user: its last button, the one that
// declines (No, Cancel, Ignore, or OK when it has only that).
int DefaultAnswer(UINT type);

// Once the person has asked for the close, a box or dialog would only hold it:
// each is refused without being shown, whether the close came before it was
// asked for or while it was opening (which takes up to a second on a busy
// machine), and takes the answer that declines (a box's default, a dialog's
// cancel), logged as not shown. The shell installs the test of the close;
// unset, nothing is refused.
void SetBoxRefusal(std::function<bool()> refused);
bool BoxesRefused();
// How the log tells a box or dialog refused so.
inline constexpr const char* kRefusedOnClose = "not shown: the close was asked for";
// How the log tells one shown that the close ended: nobody answered it.
inline constexpr const char* kClosedOnClose = "closed: the close was asked for";

struct BoxAnswer {
  int id = 0;
  // No one could see the box: it took its default, so the choice was nobody's.
  bool unseen = false;
};
// Shows the box through the sink, or answers it as described above. A box
// the sink cannot show takes its default too, the choice that changes nothing.
BoxAnswer AskMessageBox(std::string_view text, std::string_view caption, UINT type);
int ShowMessageBox(std::string_view text, std::string_view caption, UINT type);

}  // namespace platform
