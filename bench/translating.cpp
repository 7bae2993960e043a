// Benchmarks of texts run in English, as the probe does; with VELTO_BENCH_LANGUAGE_FROM naming a
// folder of catalogues (a build's locale/), they translate as the tray does, into the language that
// LANGUAGE and LANG choose: LANGUAGE=de LANG=C.UTF-8 VELTO_BENCH_LANGUAGE_FROM=build/locale.

#include "i18n/translate.hpp"

#include <cstdlib>

namespace {

[[maybe_unused]] const bool g_translating = [] {
  if (const char* folder = std::getenv("VELTO_BENCH_LANGUAGE_FROM")) {
    i18n::start_translating(folder);
    return true;
  }
  return false;
}();

} // namespace
