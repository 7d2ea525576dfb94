#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <system_error>

#include "folder_system.h"
#include "gathering.h"
#include "temp_folder.h"

namespace ferrith {
namespace {

using testing::temp_folder;

// The names of `folder` in the order in which the system lists them.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (const dirent* e = readdir(d))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  return names;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += s + "\n";
  return out;
}

TEST(Gathering, EntriesBeforeSubfoldersInListingOrder) {
  // D lists a.txt, folder B, d.docx, folder E (in some order the system picks);
  // B lists b.pdf and folder C; C holds c.csv; E holds e.txt.
  temp_folder t;
  const std::string d = t.folder("D");
  t.write("D/a.txt", "");
  t.write("D/d.docx", "");
  t.write("D/B/b.pdf", "");
  t.write("D/B/C/c.csv", "");
  t.write("D/E/e.txt", "");
  // What the walk must give: every entry of a folder, then each subfolder's
  // whole subtree, both in the system's listing order.
  std::function<void(const std::string&, std::vector<std::string>&)> expect = [&](const std::string& f,
                                                                                   std::vector<std::string>& out) {
    for (const std::string& n : listing(f))
      if (n.find('.') != std::string::npos) out.push_back(f + "/" + n);
    for (const std::string& n : listing(f))
      if (n.find('.') == std::string::npos) expect(f + "/" + n, out);
  };
  std::vector<std::string> expected;
  expect(d, expected);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(join(files_gathered(d)), join(expected));
  // Typed with doubled, trailing and "." separators, the paths come out clean.
  std::vector<std::string> typed = files_gathered(t.str() + "//./D/");
  EXPECT_EQ(join(typed), join(expected));
}

TEST(Gathering, SuffixesAreTestedCaseSensitivelyOnFilesAndFolders) {
  temp_folder t;
  struct row {
    const char* name;
    bool gathered;
  };
  const row rows[] = {
      {"report.pdf", true},   {"REPORT2.PDF", false}, {"notes.Txt", false}, {"page.htm", false},
      {"book.xlsx", true},    {"old.xls", true},      {"letter.docx", true}, {"memo.doc", true},
      {"deck.ppt", true},     {"pptx", true},         {"slides_pptx", true}, {"s.pptx", true},
      {"t.html", true},       {"u.csv", true},        {"v.txt", true},       {"w.txt.bak", false},
  };
  for (const row& r : rows) t.write(r.name, "");
  const std::string archive = t.folder("archive.doc");
  t.write("archive.doc/inner.txt", "");
  const gathered_files got = files_gathered(t.str());
  for (const row& r : rows)
    EXPECT_EQ(std::count(got.begin(), got.end(), t / r.name), r.gathered ? 1 : 0) << r.name;
  // A folder with a suffix is a path of its own, and it is walked as well.
  EXPECT_EQ(std::count(got.begin(), got.end(), archive), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), archive + "/inner.txt"), 1);
  EXPECT_EQ(got.size(), 14u);
}

TEST(Gathering, StartFoldersThatGiveNothing) {
  temp_folder t;
  const std::string file = t.write("file.txt", "x");
  t.folder("empty");
  t.link("nowhere", "dangling");
  t.link("loop2", "loop1");
  t.link("loop1", "loop2");
  const std::string cases[] = {
      file,                         // names a file
      t / "missing",                // names nothing
      t / "file.txt/below",         // a component is not a folder
      t / "empty",                  // an empty folder
      t / "dangling",               // a link to nothing
      t / "loop1",                  // too many levels of links
      t.str() + std::string("\0x", 2),  // cannot be a path
      std::string(5000, 'a'),       // too long to be a name
  };
  for (const std::string& c : cases) EXPECT_TRUE(files_gathered(c).empty()) << c;
}

TEST(Gathering, StartFolderNamedWithASuffixIsNotInTheList) {
  temp_folder t;
  const std::string start = t.folder("books.xlsx");
  t.write("books.xlsx/a.csv", "");
  EXPECT_EQ(files_gathered(start), (gathered_files{start + "/a.csv"}));
}

TEST(Gathering, LinksAreTestedButNeverEntered) {
  temp_folder t;
  t.write("real/r.txt", "");
  t.link(t / "real", "linked.txt");     // a link to a folder, with a suffix
  t.link(t.str(), "back");              // a link to an ancestor: no endless walk
  t.link("real/r.txt", "file_link.csv");  // a link to a file
  t.link("nowhere", "broken.html");     // a dangling link
  t.link("loopy.txt", "loopy.txt");     // a link to itself
  gathered_files got = files_gathered(t.str());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(join(got), join({t / "broken.html", t / "file_link.csv", t / "linked.txt", t / "loopy.txt",
                             t / "real/r.txt"}));
}

TEST(Gathering, NamesThatDifferOnlyInCaseAreMetOnce) {
  temp_folder t;
  t.write("Notes.txt", "");
  t.write("NOTES.TXT", "");
  t.write("notes.TXT", "");
  t.write("ΣΟΦΙΑ.txt", "");   // full case mapping: the same name as the next one
  t.write("σοφια.txt", "");
  t.write("Dir/x.txt", "");
  t.write("DIR/y.txt", "");
  const gathered_files got = files_gathered(t.str());
  const auto first = [&](std::initializer_list<const char*> names) {
    for (const std::string& n : listing(t.str()))
      for (const char* c : names)
        if (n == c) return n;
    return std::string();
  };
  // Of each group only the first listed is met; it is gathered if it has a
  // suffix, and the others are passed over whatever their suffix.
  const std::string notes = first({"Notes.txt", "NOTES.TXT", "notes.TXT"});
  const std::string sofia = first({"ΣΟΦΙΑ.txt", "σοφια.txt"});
  std::vector<std::string> expected;
  for (const std::string& n : listing(t.str()))
    if ((n == notes && n == "Notes.txt") || n == sofia) expected.push_back(t / n);
  // The second of Dir and DIR is passed over but still walked: what it holds
  // under names of its own is met there.
  for (const std::string& n : listing(t.str()))
    if (n == "Dir" || n == "DIR") expected.push_back(t / (n + (n == "Dir" ? "/x.txt" : "/y.txt")));
  EXPECT_EQ(join(got), join(expected));
}

TEST(Gathering, NamesThatAreNotUtf8AreKeptByteForByte) {
  temp_folder t;
  const std::string name = "caf\xE9 \xFF\xFE.txt";  // Latin-1 bytes, not UTF-8
  t.write(name, "x");
  t.write(std::string("d\x80/in.csv"), "");
  gathered_files got = files_gathered(t.str());
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], t / name);
  EXPECT_EQ(got[1], t / std::string("d\x80/in.csv"));
  struct stat st;
  EXPECT_EQ(stat(got[0].c_str(), &st), 0);
}

TEST(Gathering, RelativeStartFolders) {
  temp_folder t;
  t.write("docs/a.txt", "");
  t.write("   /b.txt", "");  // a folder named with blanks only is not trimmed
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(t.path());
  const gathered_files docs = files_gathered("docs");
  const gathered_files blanks = files_gathered("   ");
  const gathered_files dot = files_gathered("./docs/../docs");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(docs, (gathered_files{"docs/a.txt"}));
  EXPECT_EQ(blanks, (gathered_files{"   /b.txt"}));
  EXPECT_EQ(dot, (gathered_files{"docs/../docs/a.txt"}));
}

TEST(Gathering, AnUnreadableSubfolderIsTestedButNotWalked) {
  temp_folder t;
  t.write("open/a.txt", "");
  t.write("shut.txt/hidden.txt", "");
  t.write("z.csv", "");
  chmod((t / "shut.txt").c_str(), 0);
  const std::string got = testing::run_unprivileged([&] {
    gathered_files files = files_gathered(t.str());
    std::sort(files.begin(), files.end());
    return join(files);
  });
  EXPECT_EQ(got, join({t / "open/a.txt", t / "shut.txt", t / "z.csv"}));
  // Unreadable as the start folder: an empty list.
  EXPECT_EQ(testing::run_unprivileged([&] { return join(files_gathered(t / "shut.txt")); }), "");
}

// A scripted file system, to show what the walk does with each kind of answer.
struct script {
  std::map<std::string, std::vector<listed_entry>> folders;
  std::map<std::string, int> list_errors;    // errno for a listing
  std::map<std::string, fs_answer> folder_answers;  // answers of is_folder besides the folders
  std::map<std::string, int> status_errors;  // errno thrown by is_folder
};
const script* current = nullptr;

const folder_system scripted{
    [](std::string_view typed) { return posix_start_path(typed); },
    [](const path_text& f, std::string_view name) { return child_path(f, name, '/'); },
    [](const std::string& p) {
      if (auto e = current->status_errors.find(p); e != current->status_errors.end())
        throw std::system_error(e->second, std::generic_category());
      if (auto a = current->folder_answers.find(p); a != current->folder_answers.end()) return a->second;
      return current->folders.count(p) ? fs_answer::yes : fs_answer::no;
    },
    [](const std::string&) { return fs_answer::no; },
    [](const std::string& p) -> std::optional<std::vector<listed_entry>> {
      if (auto e = current->list_errors.find(p); e != current->list_errors.end()) {
        if (e->second == EACCES) return std::nullopt;
        throw std::system_error(e->second, std::generic_category());
      }
      return current->folders.at(p);
    },
};

using kind = listed_entry::kind;

TEST(Gathering, RefusalsAndFailuresOfTheSystem) {
  const std::vector<listed_entry> top = {
      {"a.txt", kind::other}, {"sub1", kind::unknown}, {"q.txt", kind::unknown}, {"sub2", kind::folder}};
  struct row {
    const char* what;
    script s;
    const char* expected;  // the list, or "throws: " + the message
  };
  const std::map<std::string, std::vector<listed_entry>> tree = {
      {"/t", top}, {"/t/sub1", {{"x.pdf", kind::other}}}, {"/t/sub2", {{"y.pdf", kind::other}}}};
  const row rows[] = {
      {"all readable", {tree, {}, {}, {}}, "/t/a.txt\n/t/q.txt\n/t/sub1/x.pdf\n/t/sub2/y.pdf\n"},
      {"listing refused", {tree, {{"/t/sub1", EACCES}}, {}, {}}, "/t/a.txt\n/t/q.txt\n/t/sub2/y.pdf\n"},
      {"start refused", {tree, {{"/t", EACCES}}, {}, {}}, ""},
      {"is-a-folder refused: the visit ends there",
       {tree, {}, {{"/t/q.txt", fs_answer::refused}}, {}},
       "/t/a.txt\n/t/q.txt\n/t/sub1/x.pdf\n"},
      {"is-a-folder refused for the first", {tree, {}, {{"/t/sub1", fs_answer::refused}}, {}}, "/t/a.txt\n/t/q.txt\n"},
      {"subfolder gone", {tree, {{"/t/sub2", ENOENT}}, {}, {}}, "throws: No such file or directory"},
      {"listing fails", {tree, {{"/t/sub1", EIO}}, {}, {}}, "throws: Input/output error"},
      {"status fails", {tree, {}, {}, {{"/t/q.txt", EIO}}}, "throws: Input/output error"},
      {"start status refused", {tree, {}, {{"/t", fs_answer::refused}}, {}}, "throws: Permission denied"},
      {"start not a folder", {tree, {}, {{"/t", fs_answer::no}}, {}}, ""},
  };
  for (const row& r : rows) {
    current = &r.s;
    std::string got;
    try {
      got = join(gather_files("/t", scripted));
    } catch (const std::system_error& e) {
      got = std::string("throws: ") + e.code().message();
    }
    EXPECT_EQ(got, r.expected) << r.what;
  }
  current = nullptr;
}

TEST(Gathering, FoldersPassedOverForTheirCaseAreStillWalked) {
  // The repeat test compares whole paths met anywhere in the walk, so the
  // subtree of a passed-over folder is walked and each of its paths tested.
  struct row {
    const char* what;
    std::map<std::string, std::vector<listed_entry>> folders;
    const char* expected;
  };
  const row rows[] = {
      {"two folders",
       {{"/t", {{"A", kind::folder}, {"a", kind::folder}}},
        {"/t/A", {{"x.txt", kind::other}}},
        {"/t/a", {{"X.txt", kind::other}, {"y.txt", kind::other}}}},
       "/t/A/x.txt\n/t/a/y.txt\n"},
      {"a file, then a folder",
       {{"/t", {{"A", kind::other}, {"a", kind::folder}}}, {"/t/a", {{"y.txt", kind::other}}}},
       "/t/a/y.txt\n"},
      {"a link to a folder, then a folder",
       {{"/t", {{"A", kind::link}, {"a", kind::folder}}},
        {"/t/A", {{"x.txt", kind::other}}},
        {"/t/a", {{"y.txt", kind::other}}}},
       "/t/a/y.txt\n"},
      {"twins deeper down",
       {{"/t", {{"A", kind::folder}, {"a", kind::unknown}}},
        {"/t/A", {{"Sub", kind::folder}}},
        {"/t/A/Sub", {{"z.txt", kind::other}}},
        {"/t/a", {{"SUB", kind::folder}, {"sub.pdf", kind::other}}},
        {"/t/a/SUB", {{"Z.TXT", kind::other}, {"w.txt", kind::other}}}},
       "/t/A/Sub/z.txt\n/t/a/sub.pdf\n/t/a/SUB/w.txt\n"},
  };
  for (const row& r : rows) {
    const script s{r.folders, {}, {}, {}};
    current = &s;
    EXPECT_EQ(join(gather_files("/t", scripted)), r.expected) << r.what;
  }
  current = nullptr;
}

TEST(Gathering, RepeatTestLowerCasesWholePaths) {
  // The scripted system in the Windows form. Under the bare drive "C:" a
  // leading sigma follows "C:" (":" is case-ignorable), so it is a final one:
  // "C:Σ1.txt" and "C:ς1.txt" lower-case alike although their names do not.
  const folder_system windows_scripted{
      [](std::string_view typed) { return windows_start_path(typed); },
      [](const path_text& f, std::string_view name) { return child_path(f, name, '\\'); },
      scripted.is_folder,
      scripted.is_link,
      scripted.list,
  };
  struct row {
    const char* start;
    std::map<std::string, std::vector<listed_entry>> folders;
    const char* expected;
  };
  const row rows[] = {
      {"C:", {{"C:", {{"\u03A31.txt", kind::other}, {"\u03C21.txt", kind::other}}}}, "C:\u03A31.txt\n"},
      {"C:\\", {{"C:\\", {{"\u03A31.txt", kind::other}, {"\u03C21.txt", kind::other}}}},
       "C:\\\u03A31.txt\nC:\\\u03C21.txt\n"},
      {"C:",
       {{"C:", {{"\u03A3", kind::folder}}}, {"C:\u03A3", {{"A.txt", kind::other}, {"a.txt", kind::other}}}},
       "C:\u03A3\\A.txt\n"},
  };
  for (const row& r : rows) {
    const script s{r.folders, {}, {}, {}};
    current = &s;
    EXPECT_EQ(join(gather_files(r.start, windows_scripted)), r.expected) << r.start;
  }
  current = nullptr;
}

}  // namespace
}  // namespace ferrith
