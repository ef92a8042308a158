// The player's entry point: the command line names a stage to start at once.
#include <malloc.h>

#include <string>

#include "app/Program.h"
#include "platform/Harness.h"
#include "platform/SessionBus.h"
#include "platform/TextCodec.h"
#include "platform/glyphs/GlyphSource.h"
#include "platform/process/CloseSignals.h"

int main(int argc, char** argv) {
  platform::OwnCloseSignals();
  platform::KeepSessionBusFromAutolaunching();
  platform::WatchCloseSignals();
  // Big buffers freed during loading (decoded bitmaps, temporaries) stay in
  // the heap for the next ones: fresh pages from the system fault in dearly.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // With nothing trimmed, each pool keeps what was ever freed in it. Threads
  // that come and go (every tune's synthesizer is loaded on fresh ones) would
  // each take a pool of their own and leave a freed synthesizer in it, so a
  // long session would grow for ever: all threads share two pools instead.
  mallopt(M_ARENA_MAX, 2);
  platform::StartFontSetUp();
  // The host passes names in UTF-8; the player holds them as CP932. A name
  // CP932 cannot hold keeps question marks and is then not found.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += platform::HostNameToCp932(argv[i]).value_or(platform::Utf8ToCp932Lossy(argv[i]));
  }
  return RunPlayer(commandLine, platform::Harness().showCommand.value_or(1));
}
