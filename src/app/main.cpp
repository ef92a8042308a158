// The player's entry point: the command line names a stage to start at once.
#include <csignal>
#include <string>

#include "app/Program.h"
#include "platform/Descriptors.h"
#include "platform/Harness.h"
#include "platform/SessionBus.h"
#include "platform/TextCodec.h"
#include "platform/glyphs/GlyphSource.h"
#include "platform/process/CloseSignals.h"
#include "platform/process/HeapTuning.h"

int main(int argc, char** argv) {
  platform::HoldStandardStreams();
  // A write whose reader has gone (the X server's connection, a terminal's
  // pipe) fails where it is made and is handled there, rather than ending the
  // player unsaved. The player starts no program that would inherit this.
  std::signal(SIGPIPE, SIG_IGN);
  platform::OwnCloseSignals();
  platform::KeepSessionBusFromAutolaunching();
  platform::WatchCloseSignals();
  platform::TuneHeap();
  platform::StartFontSetUp();
  // The host passes names in UTF-8; the player holds them as CP932. A name
  // CP932 cannot hold keeps question marks and is then not found.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += platform::HostNameToCp932(argv[i]).value_or(platform::Utf8ToCp932Lossy(argv[i]));
  }
  const int code = RunPlayer(commandLine, platform::Harness().showCommand.value_or(1));
  platform::TakeOrderlyEnd();
  return code;
}
