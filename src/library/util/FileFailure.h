#pragma once
// Why a file could not be written or read, in the player's words (CP932), for
// the boxes that tell the user.
#include <string>

std::string WriteFailureReason(int error);
std::string ReadFailureReason(int error);
// The box that tells the user a file of a kind ("セーブ", "リプレイ", in UTF-8)
// could not be written: the file and the reason.
void ShowWriteFailure(const char* fileKind, const std::string& path, int error);
