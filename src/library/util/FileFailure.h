#pragma once
// Why a file could not be written or read, in the player's words (CP932), for
// the boxes that tell the user, and in the system's words for the log.
#include <cstddef>
#include <string>

#include "platform/HostPath.h"

// Nodes in the place of a file to write that a save must neither replace nor
// write into, besides a folder (EISDIR), which the system has a number for.
enum class NodeRefusal { kNone, kFifo, kSocket, kBlockDevice };

// Why a file could not be written: the system's error number, the kind of
// node refused, or the player's close that stopped a save into a device; and
// how much of it the device took before it stopped.
struct WriteFailure {
  int error = 0;
  NodeRefusal node = NodeRefusal::kNone;
  bool stoppedByClose = false;
  std::size_t written = 0;
  std::size_t total = 0;

  bool PartlyWritten() const { return written > 0; }
};

// The reason of a failed write as the log gives it, in English: the system's
// own words, or the kind of node refused, and how much went out.
std::string WriteFailureText(const WriteFailure& failure);
// The same in the player's words, for a box.
std::string WriteFailureReason(const WriteFailure& failure);
// The reason a read failed, in the player's words.
std::string ReadFailureReason(const platform::ReadFailure& failure);
// The box that tells the user a file of a kind ("セーブ", "リプレイ", in UTF-8)
// could not be written: the file and the reason. None for a save the player's
// close stopped: the close goes on, and the log has told how much went out.
void ShowWriteFailure(const char* fileKind, const std::string& path, const WriteFailure& failure);
