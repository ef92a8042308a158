#pragma once
// Why a file could not be written or read, in the player's words (CP932), for
// the boxes that tell the user.
#include <string>

// Failures the system has no error number for, numbered beyond all of its
// own: the place of a file to write holds a node that a save must neither
// replace nor write into.
enum NodeRefusal : int { kErrIsFifo = 0x10000, kErrIsSocket, kErrIsBlockDevice };
// The reason of a failed write as the log gives it, in English: the system's
// own words, or the kind of node refused.
std::string WriteFailureText(int error);

std::string WriteFailureReason(int error);
std::string ReadFailureReason(int error);
// The box that tells the user a file of a kind ("セーブ", "リプレイ", in UTF-8)
// could not be written: the file and the reason.
void ShowWriteFailure(const char* fileKind, const std::string& path, int error);
