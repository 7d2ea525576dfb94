#pragma once
// A fresh scripted office, record of instances and counting sleeper per test,
// with the checks every run of the .doc and .ppt branches must pass at its end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_office.h"
#include "readers/automation/office_branches.h"
#include "result_dictionary.h"

namespace ferrith::testing {

inline const std::vector<std::string> word_ids = {"Word.Application", "Word.Application.16", "Word.Application.15",
                                                  "Word.Application.14", "Word.Application.12"};
inline const std::vector<std::string> powerpoint_ids = {
    "PowerPoint.Application", "PowerPoint.Application.16", "PowerPoint.Application.15", "PowerPoint.Application.14",
    "PowerPoint.Application.12"};

inline const std::string no_word =
    "Error: No compatible Word application found. Please install Microsoft Office or WPS.";
inline const std::string no_powerpoint =
    "Error: No compatible PowerPoint application found. Please install Microsoft Office or WPS.";

// One scripted office with its own record of instances and counting sleeper.
struct office_world {
  fake_office office;
  automation::instance_record record;
  std::atomic<int> pauses{0};
  std::atomic<int> odd_pauses{0};  // pauses of another length than 0.2 s
  automation::automation_context context{office, record, [this](std::chrono::milliseconds d) {
                                           ++pauses;
                                           if (d != std::chrono::milliseconds(200)) ++odd_pauses;
                                         }};
};

class office_test : public ::testing::Test {
 protected:
  void SetUp() override { resultdic.clear(); }
  void TearDown() override {
    check_world();
    resultdic.clear();
  }

  // Checks the current world and starts a fresh one (for each row of a table).
  void fresh() {
    check_world();
    world_ = std::make_unique<office_world>();
    resultdic.clear();
  }

  fake_office& office() { return world_->office; }
  automation::instance_record& record() { return world_->record; }
  const automation::automation_context& context() { return world_->context; }
  int pauses() const { return world_->pauses; }

  // Registers `ids` for one instance `key`.
  void register_ids(const std::vector<std::string>& ids, const std::string& key) {
    for (const std::string& id : ids) office().registered[id] = key;
  }

  search_job_result doc(const std::string& path, const std::string& words) {
    return readers::search_doc({path, words}, context());
  }
  search_job_result ppt(const std::string& path, const std::string& words) {
    return readers::search_ppt({path, words}, context());
  }

  // The identifiers dispatched, in order.
  std::vector<std::string> dispatched() const {
    std::vector<std::string> ids;
    for (const std::string& line : world_->office.log())
      if (line.starts_with("dispatch ")) ids.push_back(line.substr(9));
    return ids;
  }

  // The log lines that start with `prefix`.
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : world_->office.log())
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

  static std::vector<std::pair<std::string, result_entry>> hits() { return resultdic.snapshot(); }

 private:
  // What every run must leave behind: every rule kept, every object released,
  // every thread's preparation undone, no pause but of 0.2 s, the record empty.
  void check_world() {
    fake_office& o = world_->office;
    EXPECT_EQ(o.breaches(), 0) << "an automation rule was broken";
    EXPECT_EQ(o.live_objects(), 0) << "an object was not released";
    EXPECT_EQ(o.threads_prepared(), o.threads_unprepared());
    EXPECT_EQ(world_->odd_pauses, 0);
    auto held = world_->record.hold();
    EXPECT_EQ(world_->record.instances_in_use(), 0u);
  }

  std::unique_ptr<office_world> world_ = std::make_unique<office_world>();
};

}  // namespace ferrith::testing
