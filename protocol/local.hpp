#pragma once
// Where the per-user files live and where a root's daemon listens.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// Where the user directory was found, for the one line the tray logs about an earlier folder.
enum class UserDirSource {
  Setting,  // VELTO_USER_DIR
  DataHome, // XDG_DATA_HOME/velto, or HOME/.local/share/velto
  Earlier,  // HOME/Library/Application Support/Velto, used before there was the folder above
};
struct UserDirLocation {
  std::filesystem::path path;
  UserDirSource source = UserDirSource::Setting;
  // The folder in the data folder, which is path unless the earlier one is used instead.
  std::filesystem::path usual;
};

// VELTO_USER_DIR when set and not empty; else velto in the XDG data folder (XDG_DATA_HOME when it is an
// absolute path, else HOME/.local/share). When that folder does not exist and the earlier
// HOME/Library/Application Support/Velto does, the earlier one, where daemons may still keep their
// sockets. None without VELTO_USER_DIR and HOME. The folder is not created here. The answer is
// decided once for each value of those variables, so one process never moves between two folders.
std::optional<UserDirLocation> locate_user_dir();
std::optional<std::filesystem::path> user_dir();

// A daemon's address. This program only makes the Path form; the other two exist for systems
// that address daemons by name.
struct ControlAddress {
  enum class Form { Path, Abstract, Pipe };
  Form form = Form::Path;
  std::string value;

  // The form's name and its value in parentheses: Path("/…/abc.sock").
  std::string debug() const;
  bool operator==(const ControlAddress&) const = default;
};

// The socket of the daemon serving root_id: the user directory joined with the id's first 16 bytes
// (the whole id when byte 16 falls inside a character) and ".sock". None without a user directory.
std::optional<ControlAddress> control_address(std::string_view root_id);

// The socket name part alone, for callers that already know the user directory.
std::string socket_file_name(std::string_view root_id);

// Why a root id cannot name a socket in the user directory, or none. A "/" in the id (which comes
// from a file in the root's folder) would lead the address out of the user directory.
std::optional<std::string> socket_name_fault(std::string_view root_id);

} // namespace protocol
