// Several worker threads reading .doc and .ppt files through the same instances
// at once: only the last run to use an instance the program started quits it,
// and the user's instance gets its macro setting back once, after the last run.
#include <latch>
#include <thread>

#include "office_fixture.h"

namespace ferrith::testing {
namespace {

using strings = std::vector<std::string>;

// The readers record their matches in the shared resultdic, so it is emptied on both sides of each
// test; the first test compares its size with the number of runs and would fail on entries left by
// another.
class OfficeConcurrency : public ::testing::Test {
 protected:
  void SetUp() override { resultdic.clear(); }
  void TearDown() override { resultdic.clear(); }
};

// Runs `runs` branch calls, one per thread, and holds every thread at its first
// pause until all have reached it, so that all of them use their instance at once.
std::vector<search_job_result> run_together(fake_office& office, automation::instance_record& record,
                                            const std::vector<std::pair<bool, std::string>>& runs,
                                            std::atomic<int>& pauses) {
  // The count must equal the number of threads, and every run must pause at least once: a run that
  // ended without a pause would leave the others blocked on the latch, and the joins below would
  // never finish.
  std::latch all_hold_an_instance(static_cast<std::ptrdiff_t>(runs.size()));
  // Stands in for the real wait and never sleeps. Each run has a new thread, so its thread_local
  // flag starts false: the first pause blocks on the latch, which can be used only once, and later
  // pauses are just counted.
  automation::automation_context context{office, record, [&](std::chrono::milliseconds) {
                                           thread_local bool waited = false;
                                           ++pauses;
                                           if (!waited) {
                                             waited = true;
                                             all_hold_an_instance.arrive_and_wait();
                                           }
                                         }};
  // Sized before any thread starts, so each thread assigns its own element without a lock and no
  // element moves.
  std::vector<search_job_result> outcomes(runs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i)
    threads.emplace_back([&, i] {
      const std::string words = "shared words";
      const search_request request{runs[i].second, words};
      outcomes[i] = runs[i].first ? readers::search_doc(request, context) : readers::search_ppt(request, context);
    });
  for (std::thread& t : threads) t.join();
  return outcomes;
}

// Twelve runs share two instances, six on each. As the latch makes them overlap, an instance quit
// by the first run to finish would still be in use by others, which the fake office counts as a
// breach.
TEST_F(OfficeConcurrency, OnlyTheLastRunQuitsAStartedInstance) {
  fake_office office;
  automation::instance_record record;
  for (const std::string& id : word_ids) office.registered[id] = "word";
  for (const std::string& id : powerpoint_ids) office.registered[id] = "pp";
  std::vector<std::pair<bool, std::string>> runs;
  for (int i = 0; i < 6; ++i) {
    const std::string doc = "d" + std::to_string(i) + ".doc";
    const std::string ppt = "p" + std::to_string(i) + ".ppt";
    office.documents[doc].content = text("The Shared Words of " + doc);
    // Only the last shape of the second slide gets the text, so a search that stopped after the
    // first slide would miss it.
    office.presentations[ppt].slides = std::vector<std::vector<fake_shape>>{{fake_shape{}}, {fake_shape{}}};
    office.presentations[ppt].slides->back().back().text = text("shared words");
    runs.emplace_back(true, doc);
    runs.emplace_back(false, ppt);
  }
  std::atomic<int> pauses{0};

  const auto outcomes = run_together(office, record, runs, pauses);

  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(outcomes[i], runs[i].second);
  EXPECT_EQ(resultdic.size(), runs.size());
  EXPECT_EQ(office.breaches(), 0) << "no run may use an instance that another run quit";
  EXPECT_EQ(office.live_objects(), 0);
  EXPECT_EQ(office.threads_prepared(), static_cast<int>(runs.size()));
  EXPECT_EQ(office.threads_unprepared(), static_cast<int>(runs.size()));
  for (const char* key : {"word", "pp"}) {
    const fake_instance inst = office.instance(key);
    EXPECT_EQ(inst.starts, 1) << key;
    EXPECT_EQ(inst.quits, 1) << key;
    EXPECT_TRUE(inst.open_files.empty()) << key;
  }
  const strings log = office.log();
  // Each instance is quit after the last Close of a file read in it.
  for (const auto& [key, suffix] : {std::pair<std::string, std::string>{"word", ".doc"}, {"pp", ".ppt"}}) {
    // The index of the quit stays 0 if no such line is logged, so a missing Quit fails the strict
    // comparison below as well.
    std::size_t last_close = 0, quit = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].starts_with("Close ") && log[i].ends_with(suffix)) last_close = i;
      if (log[i] == "Quit " + key) quit = i;
    }
    EXPECT_GT(quit, last_close) << key;
  }
  std::size_t forced = 0;
  for (const std::string& line : log) forced += line == "AutomationSecurity 3";
  EXPECT_EQ(forced, 2u) << "once per instance";
  // Four pauses per run, but only one quit (with its pause) per instance.
  EXPECT_EQ(pauses, static_cast<int>(3 * runs.size() + 2));
  // Kept in a named variable so that it lives until the count is read; a discarded temporary would
  // end with its own statement.
  auto held = record.hold();
  EXPECT_EQ(record.instances_in_use(), 0u);
}

TEST_F(OfficeConcurrency, TheUsersInstanceGetsItsSettingBackOnceAfterTheLastRun) {
  fake_office office;
  automation::instance_record record;
  for (const std::string& id : powerpoint_ids) office.registered[id] = "pp";
  fake_instance& pp = office.instances["pp"];
  pp.running = true;
  pp.automation_security = 2;
  pp.open_files = {"C:\\full\\mine.ppt"};
  std::vector<std::pair<bool, std::string>> runs;
  for (int i = 0; i < 8; ++i) {
    const std::string ppt = "p" + std::to_string(i) + ".ppt";
    // A shape without text gives no match, so each run returns nullopt and still has to give up
    // its use of the instance.
    office.presentations[ppt].slides = std::vector<std::vector<fake_shape>>{{fake_shape{}}};
    runs.emplace_back(false, ppt);
  }
  std::atomic<int> pauses{0};

  const auto outcomes = run_together(office, record, runs, pauses);

  for (const auto& outcome : outcomes) EXPECT_EQ(outcome, std::nullopt);
  EXPECT_EQ(office.breaches(), 0);
  EXPECT_EQ(office.live_objects(), 0);
  const fake_instance after = office.instance("pp");
  EXPECT_TRUE(after.running);
  EXPECT_TRUE(after.visible);
  EXPECT_EQ(after.quits, 0);
  EXPECT_EQ(after.open_files, strings{"C:\\full\\mine.ppt"});
  EXPECT_EQ(after.automation_security, 2);
  // Comparing the whole sequence, not only the final value, shows that the eight runs together
  // force 3 once and give 2 back once; a change and a return per run would log sixteen lines.
  strings settings;
  for (const std::string& line : office.log())
    if (line.starts_with("AutomationSecurity")) settings.push_back(line);
  EXPECT_EQ(settings, (strings{"AutomationSecurity 3", "AutomationSecurity 2"}));
  EXPECT_EQ(office.log().back(), "AutomationSecurity 2") << "given back after every run is done";
  auto held = record.hold();
  EXPECT_EQ(record.instances_in_use(), 0u);
}

}  // namespace
}  // namespace ferrith::testing
