#pragma once
// A fixture for in-process window tests: a fresh temporary working folder, the
// real main window built in it, and helpers that pump events. Needs a display
// (ctest runs these tests under Xvfb).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "main_window.h"
#include "temp_folder.h"
#include "tk_layer.h"

namespace ferrith::testing {

// Pumps events until `done` holds. Returns false when that takes longer than a
// generous limit (a guard against a hang, not a measurement).
inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!tk::do_one_event()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Handles every event waiting now (and the idle work they cause).
inline void pump_pending() {
  while (tk::do_one_event()) {
  }
}

class window_fixture : public ::testing::Test {
 protected:
  // Override to prepare the working folder before the window is built.
  virtual void prepare_folder(const std::filesystem::path& /*folder*/) {}

  void SetUp() override {
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    prepare_folder(folder_.path());
    session_ = build_main_window();
    // Map the window, as the event loop would after the start-up pause.
    ASSERT_TRUE(pump_until([] { return tk::call_bool({"winfo", "viewable", "."}); }));
    pump_pending();
  }

  void TearDown() override {
    if (session_) session_->close();
    session_.reset();
    std::filesystem::current_path(old_folder_);
  }

  const std::filesystem::path& folder() const { return folder_.path(); }

  temp_folder folder_;
  std::filesystem::path old_folder_;
  std::unique_ptr<tk::session> session_;
};

}  // namespace ferrith::testing
