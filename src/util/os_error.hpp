#pragma once
// The one way a system error is written in a sentence: "{description} (os error {code})".

#include <string>

namespace util {

std::string os_error_text(int error_number);

// os_error_text of the current errno.
std::string last_os_error();

} // namespace util
