#include "app/probe.hpp"

#include "protocol/local.hpp"
#include "registry/registry.hpp"

#include <string>

namespace app {
namespace {

std::string count_of_roots(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " root" : " roots");
}

void report_root(const registry::RootEntry& entry, Output& out) {
  out.line("");
  out.line(entry.path);
  out.line("  root " + entry.root_id + ", server " + entry.server);
}

} // namespace

int run_probe(const ProbeOptions& options, Output& out) {
  (void)options;
  const auto dir = protocol::user_dir();
  if (!dir) {
    out.line("registry: no home directory to find it in");
    return k_exit_registry_unreadable;
  }
  const auto registry_path = *dir / "roots.json";
  const auto registry = registry::load(registry_path);
  if (!registry) {
    out.line("registry: " + registry.error());
    return k_exit_registry_unreadable;
  }
  out.line("registry: " + registry_path.string() + ": " + count_of_roots(registry->roots.size()));
  for (const auto& entry : registry->roots) {
    report_root(entry, out);
  }
  return 0;
}

} // namespace app
