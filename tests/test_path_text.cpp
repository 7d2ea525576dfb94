/*
 * Checks how a typed folder becomes the path text of a starting folder, and how entry names are
 * joined to it. Each table row goes through windows_start_path or posix_start_path, and the result
 * is handed to child_path with the matching separator. Neither table sits behind a platform check.
 */
#include "path_text.h"

#include <gtest/gtest.h>

namespace ferrith {
namespace {

struct path_case {
  const char* typed;
  const char* text;   // the folder's own path text
  const char* child;  // the path of its entry "a.txt"
};

TEST(PathText, WindowsForm) {
  const path_case cases[] = {
      {"C:/data//reports/", "C:\\data\\reports", "C:\\data\\reports\\a.txt"},
      {"C:\\", "C:\\", "C:\\a.txt"},
      {"C:", "C:", "C:a.txt"},
      {"c:docs", "c:docs", "c:docs\\a.txt"},
      {".", ".", "a.txt"},
      {"", ".", "a.txt"},
      {"./.", ".", "a.txt"},
      {"docs", "docs", "docs\\a.txt"},
      {"Docs/./Sub/../X", "Docs\\Sub\\..\\X", "Docs\\Sub\\..\\X\\a.txt"},
      {"..", "..", "..\\a.txt"},
      {"/", "\\", "\\a.txt"},
      {"\\\\", "\\", "\\a.txt"},
      {"//server/share", "\\\\server\\share\\", "\\\\server\\share\\a.txt"},
      {"\\\\server\\share\\dir\\", "\\\\server\\share\\dir", "\\\\server\\share\\dir\\a.txt"},
      {"\\\\server", "\\server", "\\server\\a.txt"},
      {"\\\\?\\C:\\long\\path", "\\\\?\\C:\\long\\path", "\\\\?\\C:\\long\\path\\a.txt"},
      {"//?/D:/", "\\\\?\\D:\\", "\\\\?\\D:\\a.txt"},
      {"\\\\?\\UNC\\srv\\sh\\x", "\\\\?\\UNC\\srv\\sh\\x", "\\\\?\\UNC\\srv\\sh\\x\\a.txt"},
      {"1:/x", "1:\\x", "1:\\x\\a.txt"},
      {"a:b:c", "a:b:c", "a:b:c\\a.txt"},
      {"   ", "   ", "   \\a.txt"},
      {"MixedCase/Dir", "MixedCase\\Dir", "MixedCase\\Dir\\a.txt"},
  };
  for (const path_case& c : cases) {
    const path_text p = windows_start_path(c.typed);
    EXPECT_EQ(p.text, c.text) << c.typed;
    // A bare drive C: takes the name directly, C:a.txt, and a start of . adds no prefix, so a
    // child is not simply text, separator and name.
    EXPECT_EQ(child_path(p, "a.txt", '\\').text, c.child) << c.typed;
  }
}

// Only the slash separates here: a backslash or a drive prefix is an ordinary part of a name.
TEST(PathText, PosixForm) {
  const path_case cases[] = {
      {"/data//reports/", "/data/reports", "/data/reports/a.txt"},
      {"/", "/", "/a.txt"},
      {"//", "/", "/a.txt"},
      {".", ".", "a.txt"},
      {"", ".", "a.txt"},
      {"././", ".", "a.txt"},
      {"docs", "docs", "docs/a.txt"},
      {"Docs/./Sub/../X", "Docs/Sub/../X", "Docs/Sub/../X/a.txt"},
      {"../up", "../up", "../up/a.txt"},
      {"C:/data", "C:/data", "C:/data/a.txt"},
      {"back\\slash", "back\\slash", "back\\slash/a.txt"},
      {"   ", "   ", "   /a.txt"},
  };
  for (const path_case& c : cases) {
    const path_text p = posix_start_path(c.typed);
    EXPECT_EQ(p.text, c.text) << c.typed;
    EXPECT_EQ(child_path(p, "a.txt", '/').text, c.child) << c.typed;
  }
}

TEST(PathText, ChildOfChildAndOddNames) {
  const path_text root = posix_start_path("/d");
  const path_text sub = child_path(root, "B", '/');
  EXPECT_EQ(child_path(sub, "b.pdf", '/').text, "/d/B/b.pdf");
  // Names are taken byte for byte, whatever they hold.
  const std::string odd = std::string("x\xff\xfe y.txt");
  EXPECT_EQ(child_path(root, odd, '/').text, "/d/" + odd);
  const path_text win = windows_start_path("C:");
  // The first child of C: is C:B without a separator; the next level gets one, giving C:B\c.csv.
  EXPECT_EQ(child_path(child_path(win, "B", '\\'), "c.csv", '\\').text, "C:B\\c.csv");
}

}  // namespace
}  // namespace ferrith
