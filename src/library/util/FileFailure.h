#pragma once
// Why a file could not be written or read, in the player's words (CP932), for
// the boxes that tell the user.
#include <string>

std::string WriteFailureReason(int error);
std::string ReadFailureReason(int error);
