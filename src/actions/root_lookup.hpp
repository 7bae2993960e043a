#pragma once
// The copy of a root's view that every action starts from.

#include "status/hub.hpp"
#include "status/root_view.hpp"
#include "util/result.hpp"

#include <string_view>

namespace actions {

// A copy of the view of the root with this id, taken under the hub's lock; "that root is no longer in
// the registry" when the hub holds none.
util::Result<status::RootView> find_root(const status::Hub& hub, std::string_view root_id);

} // namespace actions
