// The real program, started as a user would start it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace ferrith {
namespace {

using testing::temp_folder;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct started {
  pid_t pid = -1;
  std::filesystem::path out, err;
};

// Starts `argv` in `folder` (removed after changing into it when
// `remove_folder`), with DISPLAY unset when `no_display`; stdout and stderr go
// to files in `logs`.
started start(const std::vector<std::string>& argv, const std::filesystem::path& folder,
              const std::filesystem::path& logs, bool no_display = false, bool remove_folder = false) {
  started s;
  s.out = logs / "stdout";
  s.err = logs / "stderr";
  s.pid = fork();
  if (s.pid == 0) {
    int out = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(folder.c_str()) != 0) _exit(120);
    if (remove_folder && rmdir(folder.c_str()) != 0) _exit(121);
    if (no_display) unsetenv("DISPLAY");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return s;
}

int wait_exit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A wish script that waits until the program with process id `pid` answers
// `send` with its window shown, then runs `then` (Tcl, in wish, where $app names
// the program) and exits. Other programs on the display may hold the name
// "ferrith" too (as "ferrith #2"): the process id tells them apart.
std::string wish_script(pid_t pid, const std::string& then) {
  return "wm withdraw .\n"
         "set app {}\n"
         "for {set i 0} {$i < 600 && $app eq {}} {incr i} {\n"
         "  foreach name [winfo interps] {\n"
         "    if {[string match ferrith* $name] && ![catch {send $name pid} p] && $p == " +
         std::to_string(pid) +
         " && ![catch {send $name {winfo viewable .}} v] && $v} {set app $name}\n"
         "  }\n"
         "  if {$app eq {}} {after 50}\n"
         "}\n"
         "if {$app eq {}} {exit 3}\n" +
         then + "\nexit 0\n";
}

int run_wish(const std::string& script, const std::filesystem::path& dir) {
  const auto file = dir / "driver.tcl";
  std::ofstream(file) << script;
  const auto logs = dir / "wish";
  std::filesystem::create_directories(logs);
  started w = start({"wish8.6", file.string()}, dir, logs);
  return wait_exit(w.pid);
}

class Program : public ::testing::Test {
 protected:
  temp_folder work_, logs_;
};

TEST_F(Program, WithoutADisplayExitsOneSilently) {
  started p = start({FERRITH_BINARY}, work_.path(), logs_.path(), /*no_display=*/true);
  EXPECT_EQ(wait_exit(p.pid), 1);
  EXPECT_EQ(read_file(p.out), "");
  EXPECT_EQ(read_file(p.err), "");
  EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
}

// As root, modes do not stop writes: a working folder that no longer exists does.
TEST_F(Program, InAFolderWhereTmpIcoCannotBeCreatedExitsOneSilently) {
  const auto gone = work_.path() / "gone";
  std::filesystem::create_directory(gone);
  started p = start({FERRITH_BINARY}, gone, logs_.path(), false, /*remove_folder=*/true);
  EXPECT_EQ(wait_exit(p.pid), 1);
  EXPECT_EQ(read_file(p.out), "");
  EXPECT_EQ(read_file(p.err), "");
}

TEST_F(Program, ClosingTheWindowExitsZeroAndLeavesNoFile) {
  started p = start({FERRITH_BINARY}, work_.path(), logs_.path());
  const int driver = run_wish(wish_script(p.pid, "send -async $app {destroy .}"), logs_.path());
  if (driver != 0) kill(p.pid, SIGKILL);
  EXPECT_EQ(driver, 0);
  EXPECT_EQ(wait_exit(p.pid), 0);
  EXPECT_EQ(read_file(p.out), "");
  EXPECT_EQ(read_file(p.err), "");
  EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
}

TEST_F(Program, ShowsTheMainWindowAndSearchWordsAreOnlyText) {
  started p = start({FERRITH_BINARY}, work_.path(), logs_.path());
  const auto answers = logs_.path() / "answers";
  temp_folder empty;  // a search of it finds nothing: no box, no results window
  // Typed Tcl syntax stays text: the program neither exits nor runs it.
  const int driver = run_wish(
      wish_script(p.pid, "set f [open {" + answers.string() + "} w]\n"
                         "send $app [list .frame.entry_directory insert 0 {" + empty.path().string() + "}]\n"
                         "send $app {.frame.entry_search_string insert 0 {[exit 7] $env(HOME)}}\n"
                         "send -async $app {.frame.button_search invoke}\n"  // a box would not block the driver
                         "puts $f [send $app {winfo children .}]\n"
                         "puts $f [string match {ferrith*} $app]\n"
                         "puts $f [send $app {winfo class .}]\n"
                         "puts $f [send $app {wm title .}]\n"
                         "puts $f [send $app {wm geometry .}]\n"
                         "puts $f [send $app {.frame.entry_search_string get}]\n"
                         "close $f\n"
                         "send -async $app {destroy .}"),
      logs_.path());
  if (driver != 0) kill(p.pid, SIGKILL);
  EXPECT_EQ(driver, 0);
  EXPECT_EQ(wait_exit(p.pid), 0);
  EXPECT_EQ(read_file(answers), ".frame .frame1 .progress_bar .label\n1\nFerrith\nFerrith\n800x720+100+100\n[exit 7] $env(HOME)\n");
}

// Under a window manager the window shows the program's icon, and the title
// bar's close command (Alt+F4 in openbox) ends the program with status 0.
TEST_F(Program, AltF4UnderAWindowManagerExitsZero) {
  const auto wm_logs = logs_.path() / "openbox";
  std::filesystem::create_directories(wm_logs);
  started wm = start({"openbox", "--sm-disable"}, wm_logs, wm_logs);
  // openbox is up once it has claimed the screen.
  for (int i = 0; i < 400; ++i) {
    if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0) break;
    usleep(25000);
  }
  started p = start({FERRITH_BINARY}, work_.path(), logs_.path());
  const int driver = run_wish(wish_script(p.pid, ""), logs_.path());
  int keyed = -1;
  if (driver == 0) {
    // openbox gives a new window the focus; Alt+F4 then goes to it.
    const std::string active = "test \"$(xdotool getactivewindow getwindowname 2>/dev/null)\" = Ferrith";
    for (int i = 0; i < 400 && std::system(active.c_str()) != 0; ++i) usleep(25000);
    // The title bar shows the program's icon: the window carries its 255x256 picture.
    EXPECT_EQ(std::system("xprop -id \"$(xdotool getactivewindow)\" -notype 32c _NET_WM_ICON"
                          " | grep -q '^_NET_WM_ICON = 255, 256, '"),
              0);
    keyed = std::system("xdotool key --clearmodifiers alt+F4");
  }
  if (driver != 0 || keyed != 0) kill(p.pid, SIGKILL);
  EXPECT_EQ(driver, 0);
  EXPECT_EQ(keyed, 0);
  EXPECT_EQ(wait_exit(p.pid), 0);
  kill(wm.pid, SIGTERM);
  wait_exit(wm.pid);
  EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
}

}  // namespace
}  // namespace ferrith
