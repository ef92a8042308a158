#pragma once
// The folders of the editor socket and of the single-instance guard.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The folder the harness names (ZANDREL_RUNTIME_DIR, else $XDG_RUNTIME_DIR),
// else this user's private folder below /tmp. Nothing when that folder is
// refused; `refusal` then says why.
std::optional<std::filesystem::path> RuntimeFolder(std::string* refusal);

// /tmp/zandrel-UID for the real user id.
std::filesystem::path FallbackRuntimeFolder();

// Creates the folder with mode 0700 when it is missing, and accepts it only
// when it is a real folder (no symlink) owned by this user with no access for
// group or others: in a folder every user shares, another user could
// otherwise make it first and own what is put in it.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string* refusal);
// The same, the folder kept open (a descriptor to open things relative to); -1 when refused.
int OpenPrivateFolder(const std::filesystem::path& folder, std::string* refusal);

// A folder no other user can take away nor put anything in the place of:
// walked from / one name at a time (links read and walked too, never
// followed by the kernel), every folder on the way is root's or the user's
// and writable by no one else (its group may write where that group is the
// user's private group), or sticky with the next name root's or the user's.
// A missing folder is made (0700) where the user owns the one above, unless
// the walk only looks (`Missing::Refuse`). When refused, errno is the error
// of the call that failed (EMFILE or ENFILE: descriptors ran out), or 0
// where the way itself is refused.
enum class Missing { Make, Refuse };
struct WalkedFolder {
  int fd = -1;                 // an O_PATH descriptor of the folder; -1 when refused
  std::filesystem::path path;  // the way walked, links resolved
};
WalkedFolder OpenFolderOthersCannotChange(const std::filesystem::path& folder, std::string* refusal,
                                          Missing missing = Missing::Make);
// `name` in the walked folder as a private folder of the user's own (mode
// 0700, no link), made when missing; an O_PATH descriptor, -1 when refused
// (errno as the walk leaves it).
int OpenPrivateFolderIn(const WalkedFolder& folder, const std::string& name, std::string* refusal);

// What the password and group databases say of a group that may write in a
// folder on the way.
struct GroupFacts {
  std::string user;                        // the user's name
  gid_t primary = static_cast<gid_t>(-1);  // the user's primary group
  gid_t group = static_cast<gid_t>(-1);    // the group asked about
  std::string name;                        // its name
  std::vector<std::string> members;        // its members as listed
  std::vector<std::string> alsoPrimaryOf;  // other users whose primary group it is
  bool usersReadWhole = true;              // false where the password database could not be read to its end
};
// Why others than the user may be in the group, in words that follow "writable
// by group NAME, "; empty where it is the user's private group: the user's
// primary group, of the user's name, with no other member listed and no other
// user having it as primary group (as distributions make one for each user).
std::string WhyTheGroupIsNotPrivate(const GroupFacts& facts);

}  // namespace platform
