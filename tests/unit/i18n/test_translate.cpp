// Translation through gettext's catalogues: the language each environment chooses, plural forms as
// each language counts, contexts, and English whenever no catalogue answers. Each case runs in a
// child process, as the language is chosen once per process.

#include "i18n/fill.hpp"
#include "i18n/language.hpp"
#include "i18n/translate.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs `body` in a child with the environment set as given and translation started from the tests'
// catalogues; what it returns is the child's output, or why it failed.
std::string in_child(const std::vector<std::pair<const char*, const char*>>& environment,
                     const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return "no pipe";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      ::unsetenv(name);
    }
    for (const auto& [name, value] : environment) {
      ::setenv(name, value, 1);
    }
    i18n::start_translating(VELTO_TEST_LOCALE_DIR);
    const std::string out = body();
    const auto written = ::write(pipe_fds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "the child failed";
}

// gettext follows LANGUAGE in every locale but C (and C.UTF-8, which newer C libraries take for C), so
// the languages are chosen in an English locale; scripts/setup.sh makes it where the system has none.
constexpr const char* k_english_locale = "en_US.UTF-8";

std::string files(std::uint64_t n) {
  return i18n::fill(i18n::trn("{n} file", "{n} files", n), {{"n", std::to_string(n)}});
}

} // namespace

TEST(Translate, TheEnglishLocaleTheTestsChooseLanguagesInIsInstalled) {
  EXPECT_EQ(
      in_child({}, [] { return std::string(std::setlocale(LC_MESSAGES, k_english_locale) ? "yes" : "no"); }),
      "yes")
      << k_english_locale << " is not installed: scripts/setup.sh makes it";
}

TEST(Translate, EachLanguageCountsInItsOwnForms) {
  struct Case {
    const char* language;
    std::vector<std::string> forms; // for 0, 1, 2, 3, 11, 100, 101
  };
  const Case cases[] = {
      {"de", {"0 Dateien", "1 Datei", "2 Dateien", "3 Dateien", "11 Dateien", "100 Dateien", "101 Dateien"}},
      // French takes 0 as singular.
      {"fr",
       {"0 fichier", "1 fichier", "2 fichiers", "3 fichiers", "11 fichiers", "100 fichiers", "101 fichiers"}},
      // Arabic has six forms; 100 and 101 fall in the last and the second.
      {"ar", {"لا ملفات (0)", "ملف واحد (1)", "ملفان (2)", "3 ملفات", "11 ملفًا", "100 ملف", "101 ملف"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string out = in_child({{"LANG", k_english_locale}, {"LANGUAGE", c.language}}, [] {
      std::string all;
      for (const std::uint64_t n : {0U, 1U, 2U, 3U, 11U, 100U, 101U}) {
        all += files(n) + "\n";
      }
      return all;
    });
    std::string expected;
    for (const std::string& form : c.forms) {
      expected += form + "\n";
    }
    EXPECT_EQ(out, expected);
  }
}

TEST(Translate, EnglishWheneverNoCatalogueAnswers) {
  const auto texts = [] {
    return files(1) + "|" + files(2) + "|" + i18n::trp("light", "waiting") + "|" + i18n::tr("waiting") + "|" +
           i18n::tr("a text no catalogue has") + "|" + i18n::language();
  };
  const std::string english = "1 file|2 files|waiting|waiting|a text no catalogue has|en";
  struct Case {
    const char* why;
    std::vector<std::pair<const char*, const char*>> environment;
  };
  const Case cases[] = {
      {"nothing set", {}},
      {"the C locale ignores LANGUAGE", {{"LANG", "C"}, {"LANGUAGE", "de"}}},
      {"POSIX", {{"LC_ALL", "POSIX"}}},
      {"English", {{"LANG", k_english_locale}, {"LANGUAGE", "en"}}},
      {"an English locale", {{"LANG", k_english_locale}}},
      {"a language nobody translated", {{"LANG", k_english_locale}, {"LANGUAGE", "tlh"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(in_child(c.environment, texts), english);
  }
  // And a program that never starts translating, as the probe, is English whatever is set.
  EXPECT_EQ(texts(), english);
}

TEST(Translate, ContextsLanguagesAndTheFirstLanguageWithACatalogue) {
  const auto texts = [] {
    return std::string(i18n::trp("light", "waiting")) + "|" + i18n::tr("waiting") + "|" + i18n::language() +
           "|" + (i18n::right_to_left(i18n::language()) ? "rtl" : "ltr");
  };
  EXPECT_EQ(in_child({{"LANG", k_english_locale}, {"LANGUAGE", "de"}}, texts),
            "[de] waiting (light)|[de] waiting|de|ltr");
  // LANGUAGE is a list: a language without a catalogue gives way to the next.
  EXPECT_EQ(in_child({{"LANG", k_english_locale}, {"LANGUAGE", "tlh:ar:de"}}, texts),
            "[ar] waiting (light)|[ar] waiting|ar|rtl");
  EXPECT_EQ(
      in_child({{"LANG", "C.UTF-8"}, {"LC_MESSAGES", k_english_locale}, {"LANGUAGE", "fr_CA:fr"}}, texts),
      "[fr] waiting (light)|[fr] waiting|fr|ltr");
}

TEST(Translate, FillPutsValuesWhereTheTranslationWantsThem) {
  struct Case {
    const char* pattern;
    const char* filled;
  };
  const Case cases[] = {
      {"{name} needs attention", "Docs needs attention"},
      {"{n} of {name}", "3 of Docs"},
      {"{name}: {name}", "Docs: Docs"},
      // A mistake in a translation shows rather than hides a text.
      {"{nmae} needs attention", "{nmae} needs attention"},
      {"{{name}} is {name}", "{name} is Docs"},
      {"unclosed {name", "unclosed {name"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::fill(c.pattern, {{"name", "Docs"}, {"n", "3"}}), c.filled) << c.pattern;
  }
  // A value is never read as a pattern.
  EXPECT_EQ(i18n::fill("{a}", {{"a", "{b}"}, {"b", "x"}}), "{b}");
}

TEST(Translate, LanguageFromTheCataloguesHeaderAndItsDirection) {
  EXPECT_EQ(i18n::language_of_header("Project-Id-Version: x\nLanguage: pt_BR\nPlural-Forms: y\n"), "pt_BR");
  EXPECT_EQ(i18n::language_of_header("Language:  ar \r\n"), "ar");
  EXPECT_EQ(i18n::language_of_header("Project-Id-Version: x\n"), "");
  EXPECT_EQ(i18n::language_of_header(""), "");
  for (const char* rtl : {"ar", "he_IL", "fa", "ur@foo", "ar.UTF-8"}) {
    EXPECT_TRUE(i18n::right_to_left(rtl)) << rtl;
  }
  for (const char* ltr : {"en", "de", "fr_CA", "en@pseudo", "arn", ""}) {
    EXPECT_FALSE(i18n::right_to_left(ltr)) << ltr;
  }
}
