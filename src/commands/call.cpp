#include "commands/call.hpp"

#include "protocol/names.hpp"
#include "util/text.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

namespace commands {
namespace {

// Each argument key with the one JSON type and the one Call member it has in every command.
enum class Field { RootId, What, Path, Seq, Days, Ids, Clock, On, Policy };

struct CommandEntry {
  std::string_view name;
  Command command;
  std::size_t field_count = 0;
  std::array<Field, 3> fields{};
};

const std::array<CommandEntry, 17> k_commands = {{
    {"snapshot", Command::Snapshot, 0, {}},
    {"act", Command::Act, 2, {Field::RootId, Field::What}},
    {"open_folder", Command::OpenFolder, 1, {Field::RootId}},
    {"open_server", Command::OpenServer, 1, {Field::RootId}},
    {"show_change", Command::ShowChange, 2, {Field::RootId, Field::Path}},
    {"copy_change_path", Command::CopyChangePath, 2, {Field::RootId, Field::Path}},
    {"forget", Command::Forget, 1, {Field::RootId}},
    {"conflict", Command::Conflict, 3, {Field::RootId, Field::Seq, Field::What}},
    {"refresh_conflicts", Command::RefreshConflicts, 1, {Field::RootId}},
    {"deleted", Command::Deleted, 2, {Field::RootId, Field::Days}},
    {"undelete", Command::Undelete, 2, {Field::RootId, Field::Ids}},
    {"set_clock", Command::SetClock, 1, {Field::Clock}},
    {"set_login", Command::SetLogin, 1, {Field::On}},
    {"set_notify", Command::SetNotify, 1, {Field::On}},
    {"set_update_policy", Command::SetUpdatePolicy, 1, {Field::Policy}},
    {"update_now", Command::UpdateNow, 0, {}},
    {"close_window", Command::CloseWindow, 0, {}},
}};

std::string_view key_of(Field field) {
  switch (field) {
  case Field::RootId:
    return "rootId";
  case Field::What:
    return "what";
  case Field::Path:
    return "path";
  case Field::Seq:
    return "seq";
  case Field::Days:
    return "days";
  case Field::Ids:
    return "ids";
  case Field::Clock:
    return "clock";
  case Field::On:
    return "on";
  case Field::Policy:
    return "policy";
  }
  return {};
}

constexpr std::string_view k_argument = "argument";

util::Failure wrong_type(std::string_view key, std::string_view expected) {
  return util::invalid_type(k_argument, key, expected);
}

util::Failure wrong_value(std::string_view key, std::string_view expected) {
  return util::invalid_value(k_argument, key, expected);
}

// Stores the argument's value in its member of `call`, or says why it cannot be used.
util::Result<void> read_field(Field field, const util::Json& value, Call& call) {
  const std::string_view key = key_of(field);
  switch (field) {
  case Field::RootId:
  case Field::What:
  case Field::Path: {
    if (!value.is_string()) {
      return wrong_type(key, "a string");
    }
    std::string& target = field == Field::RootId ? call.root_id
                          : field == Field::What ? call.what
                                                 : call.path;
    target = value.get_ref<const std::string&>();
    return {};
  }
  case Field::Seq:
    // A negative number is a signed integer in the document and a fraction a float: both refused.
    if (!value.is_number_unsigned()) {
      return wrong_type(key, "an unsigned 64-bit integer");
    }
    call.seq = value.get<std::uint64_t>();
    return {};
  case Field::Days:
    if (!value.is_number_unsigned()) {
      return wrong_type(key, "an unsigned 32-bit integer");
    }
    if (value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return wrong_value(key, "an unsigned 32-bit integer");
    }
    call.days = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    return {};
  case Field::Ids:
    if (!value.is_array()) {
      return wrong_type(key, "a list of strings");
    }
    call.ids.clear();
    call.ids.reserve(value.size());
    for (const auto& id : value) {
      if (!id.is_string()) {
        return wrong_type(key, "a list of strings");
      }
      call.ids.push_back(id.get_ref<const std::string&>());
    }
    return {};
  case Field::Clock: {
    constexpr std::string_view expected = R"("24h" or "12h")";
    if (!value.is_string()) {
      return wrong_type(key, expected);
    }
    const auto clock = settings::parse_clock_name(value.get_ref<const std::string&>());
    if (!clock) {
      return wrong_value(key, expected);
    }
    call.clock = *clock;
    return {};
  }
  case Field::On:
    if (!value.is_boolean()) {
      return wrong_type(key, "true or false");
    }
    call.on = value.get<bool>();
    return {};
  case Field::Policy: {
    constexpr std::string_view expected = R"("auto", "notify" or "off")";
    if (!value.is_string()) {
      return wrong_type(key, expected);
    }
    const auto policy = protocol::from_wire_name<protocol::Policy>(value.get_ref<const std::string&>());
    if (!policy) {
      return wrong_value(key, expected);
    }
    call.policy = *policy;
    return {};
  }
  }
  return {};
}

} // namespace

bool waits_on_daemons(std::string_view name) {
  for (const auto& candidate : k_commands) {
    if (candidate.name == name) {
      switch (candidate.command) {
      case Command::Act:
      case Command::Conflict:
      case Command::RefreshConflicts:
      case Command::Deleted:
      case Command::Undelete:
      case Command::UpdateNow:
        return true;
      case Command::Snapshot:
      case Command::OpenFolder:
      case Command::OpenServer:
      case Command::ShowChange:
      case Command::CopyChangePath:
      case Command::Forget:
      case Command::SetClock:
      case Command::SetLogin:
      case Command::SetNotify:
      case Command::SetUpdatePolicy:
      case Command::CloseWindow:
        return false;
      }
    }
  }
  return false;
}

util::Result<Call> read_call(std::string_view name, const util::Json& arguments) {
  const CommandEntry* entry = nullptr;
  for (const auto& candidate : k_commands) {
    if (candidate.name == name) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) {
    return util::fail("no such command: " + util::utf8_lossy(name));
  }
  // A page may call a command without arguments at all; that reads as an empty object.
  if (!arguments.is_object() && !arguments.is_null()) {
    return util::fail("invalid arguments for `" + std::string(entry->name) + "`: expected an object");
  }

  Call call;
  call.command = entry->command;
  for (std::size_t index = 0; index < entry->field_count; ++index) {
    const Field field = entry->fields[index];
    const util::Json* value =
        arguments.is_object() ? util::JsonObject(arguments).find(key_of(field)) : nullptr;
    if (value == nullptr) {
      return util::missing_member(k_argument, key_of(field));
    }
    if (auto read = read_field(field, *value, call); !read) {
      return read.failure();
    }
  }
  return call;
}

} // namespace commands
