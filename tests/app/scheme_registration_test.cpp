/*
 * Checks the desktop entry that makes the program the handler for its link scheme: how a program
 * path is quoted for the Exec line, the exact file written, and the error when the folder cannot
 * be created.
 */
#include "app/scheme_registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/temp_dir.h"

namespace quenlow::app {
namespace {

TEST(DesktopExecArgument, QuotesWhatTheDesktopEntryRulesReserve) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Quoting puts a backslash before a reserved character and string escaping doubles each
  // backslash, so $ gets two in front and a single backslash becomes four. A percent sign is
  // doubled because one alone starts a field code such as %u.
  const Case cases[] = {
      {"/usr/bin/quenlow", "/usr/bin/quenlow"},
      {"/opt/My Apps/quenlow", "\"/opt/My Apps/quenlow\""},
      {"/opt/100%/quenlow", "/opt/100%%/quenlow"},
      {"/opt/a$b", "\"/opt/a\\\\$b\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_argument(c.text), c.expected) << c.text;
}

TEST(SchemeRegistration, WritesAHandlerEntryForTheProgram) {
  TempDir dir;
  // Neither folder exists yet, so write_handler_entry has to create both.
  auto applications = dir.path() / "share" / "applications";
  auto entry = write_handler_entry(applications, "/opt/quenlow/quenlow");
  EXPECT_EQ(entry, applications / std::string(kDesktopEntryName));
  std::ifstream in(entry);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quenlow\n"
            "Exec=/opt/quenlow/quenlow %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/quenlow;\n");
}

TEST(SchemeRegistration, AnUnwritableFolderFails) {
  TempDir dir;
  // A regular file in place of a parent folder makes creation fail even for root, which a
  // permission bit would not.
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_THROW(write_handler_entry(dir.path() / "file" / "applications", "/bin/q"),
               std::runtime_error);
}

}  // namespace
}  // namespace quenlow::app
