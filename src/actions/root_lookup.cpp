#include "actions/root_lookup.hpp"

#include "i18n/translate.hpp"

namespace actions {

util::Result<status::RootView> find_root(const status::Hub& hub, std::string_view root_id) {
  status::HubCopy copy = hub.copy();
  for (auto& root : copy.roots) {
    if (root.entry.root_id == root_id) {
      return std::move(root);
    }
  }
  return util::fail(i18n::tr("that root is no longer in the registry"));
}

} // namespace actions
