#include "demo_daemon/options.hpp"

#include <charconv>
#include <cmath>

namespace demo {
namespace {

util::Result<std::uint64_t> whole_number(const std::string& option, const std::string& text) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || last != end) {
    return util::fail(option + " takes a whole number, not \"" + text + "\"");
  }
  return value;
}

// Seconds with an optional fraction ("0.2", "3"), as milliseconds.
util::Result<std::chrono::milliseconds> seconds(const std::string& option, const std::string& text) {
  double value = 0;
  const auto* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || last != end || !std::isfinite(value) || value < 0 ||
      value > 86400.0 * 365) {
    return util::fail(option + " takes a number of seconds, not \"" + text + "\"");
  }
  return std::chrono::milliseconds(std::llround(value * 1000.0));
}

// "path: reason" split at its first ": ".
util::Result<protocol::NotApplied> not_applied(const std::string& text) {
  const auto colon = text.find(": ");
  if (colon == std::string::npos || colon == 0 || colon + 2 == text.size()) {
    return util::fail("--not-applied takes \"path: reason\", not \"" + text + "\"");
  }
  return protocol::NotApplied{text.substr(0, colon), text.substr(colon + 2), 0};
}

// "SECONDS:WHY".
util::Result<WaitingOption> waiting(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size()) {
    return util::fail("--waiting takes \"SECONDS:WHY\", not \"" + text + "\"");
  }
  auto after = whole_number("--waiting", text.substr(0, colon));
  if (!after || *after > 86400ULL * 365 * 100) {
    return util::fail("--waiting takes \"SECONDS:WHY\", not \"" + text + "\"");
  }
  return WaitingOption{std::chrono::seconds(static_cast<std::int64_t>(*after)), text.substr(colon + 1)};
}

util::Result<void> apply(Options& options, const std::string& name, const std::string& value) {
  if (name == "--state") {
    if (value != "error" && value != "partial" && value != "paused") {
      return util::fail("--state takes error, partial or paused, not \"" + value + "\"");
    }
    options.state = value;
  } else if (name == "--detail") {
    options.detail = value;
  } else if (name == "--feed-down") {
    options.feed_down = value;
  } else if (name == "--skip") {
    options.skips.push_back(value);
  } else if (name == "--not-applied") {
    auto entry = not_applied(value);
    if (!entry) {
      return entry.failure();
    }
    options.not_applied.push_back(std::move(*entry));
  } else if (name == "--not-applied-count") {
    auto count = whole_number(name, value);
    if (!count) {
      return count.failure();
    }
    options.not_applied_count = *count;
  } else if (name == "--waiting") {
    auto parsed = waiting(value);
    if (!parsed) {
      return parsed.failure();
    }
    options.waiting = std::move(*parsed);
  } else if (name == "--version") {
    options.version = value;
  } else if (name == "--server") {
    options.server = value;
  } else if (name == "--answer-slowly") {
    auto delay = seconds(name, value);
    if (!delay) {
      return delay.failure();
    }
    options.answer_delay = *delay;
  } else if (name == "--user-dir") {
    if (value.empty()) {
      return util::fail("--user-dir takes a folder");
    }
    options.user_dir = value;
  } else if (name == "--device-name") {
    if (value.empty()) {
      return util::fail("--device-name takes a name");
    }
    options.device_name = value;
  } else if (name == "--round-seconds") {
    auto duration = seconds(name, value);
    if (!duration) {
      return duration.failure();
    }
    options.round_duration = *duration;
  } else if (name == "--settle-seconds") {
    auto settle = seconds(name, value);
    if (!settle) {
      return settle.failure();
    }
    options.settle = *settle;
  } else if (name == "--max-watches") {
    auto count = whole_number(name, value);
    if (!count) {
      return count.failure();
    }
    options.max_watches = *count;
  } else {
    return util::fail("unknown option " + name);
  }
  return {};
}

} // namespace

std::string help_text() {
  return "usage: velto-demo-daemon FOLDER [options]\n"
         "\n"
         "A demonstration and test daemon, not the real one: it speaks the daemon's side of the\n"
         "local protocol for one root folder, so that velto-tray can be run, shown and tested on a\n"
         "machine without the real daemons. What it reports comes from FOLDER: it watches it with\n"
         "inotify, records each change as recent activity, runs sync rounds that walk the folder, and\n"
         "keeps a copy of every file in a local stand-in for the server under\n"
         "USER_DIR/demo-server/ROOT_ID/, from which removed files can be listed and brought back.\n"
         "A file named \"NAME (conflict from DEVICE YYYY-MM-DD).EXT\" is a conflict copy of NAME.EXT.\n"
         "\n"
         "On start it makes FOLDER/.velto/root-id when missing, lists the root in USER_DIR/roots.json\n"
         "and listens at USER_DIR/ROOT_ID.sock (the first 16 bytes of the id). Ctrl-C or SIGTERM\n"
         "removes the socket and ends it; the root stays listed.\n"
         "\n"
         "options:\n"
         "  --user-dir DIR            the per-user directory (default: VELTO_USER_DIR, else\n"
         "                            XDG_DATA_HOME/velto, else HOME/.local/share/velto, as the tray)\n"
         "  --server URL              the server address it reports (default https://demo.velto.example)\n"
         "  --device-name NAME        the device name in deleted entries and conflicts (default: host name)\n"
         "  --version TEXT            the version it reports (default " VELTO_VERSION ")\n"
         "  --state error|partial|paused   report this state; paused means it paused itself\n"
         "  --detail TEXT             the reason behind --state\n"
         "  --feed-down TEXT          report that the server cannot be reached, and why; rounds scan the\n"
         "                            folder but send nothing up\n"
         "  --skip \"PATH: REASON\"     report a skipped entry (repeatable)\n"
         "  --not-applied \"PATH: REASON\"  report a change this file system refused (repeatable)\n"
         "  --not-applied-count N     how many are not applied in all\n"
         "  --waiting SECONDS:WHY     changes wait SECONDS from the start (or until sync now is asked)\n"
         "  --paused                  start paused, as if a person had paused it (resume from the tray)\n"
         "  --answer-slowly SECONDS   wait this long before each answer (to show time-outs)\n"
         "  --max-watches N           watch at most N folders, as if the system's limit were N\n"
         "  --round-seconds SECONDS   how long a sync round takes (default 3)\n"
         "  --settle-seconds SECONDS  quiet time after a change before a round starts (default 1)\n"
         "  -h, --help                this text\n";
}

util::Result<Command> parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool have_folder = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "-h" || argument == "--help") {
      return Command{ShowHelp{}};
    }
    if (argument == "--paused") {
      options.paused = true;
      continue;
    }
    if (argument.starts_with("--")) {
      std::string name = argument;
      std::string value;
      if (const auto equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
      } else {
        return util::fail(argument + " needs a value");
      }
      if (auto applied = apply(options, name, value); !applied) {
        return applied.failure();
      }
      continue;
    }
    if (have_folder || argument.empty()) {
      return util::fail("one FOLDER only, not also \"" + argument + "\"");
    }
    options.folder = argument;
    have_folder = true;
  }
  if (!have_folder) {
    return util::fail("which FOLDER should it serve?");
  }
  return Command{std::move(options)};
}

} // namespace demo
