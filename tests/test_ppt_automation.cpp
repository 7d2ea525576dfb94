// The .ppt branch against a scripted presentation program.
#include "office_fixture.h"

namespace ferrith::testing {
namespace {

using strings = std::vector<std::string>;
using slides = std::vector<std::vector<fake_shape>>;
// The key of the scripted presentation, and the spelling expected back in outcomes, recorded hits
// and Close lines.
const std::string path = "talks/old.ppt";

// Scripts only the reply for Text. The other members keep their defaults, under which the text is
// reached and read, so a test can spoil one step at a time.
fake_shape shape(reply r) {
  fake_shape s;
  s.text = std::move(r);
  return s;
}

class PptBranch : public office_test {};

// An identifier that is not registered moves the search on to the next, so with only the third
// registered exactly three are dispatched. A started program that refuses to be hidden also moves
// it on, through the whole list, yet the file is still searched.
TEST_F(PptBranch, IdentifiersAreTriedInOrderUntilOneServes) {
  struct row {
    const char* name;
    strings registered;
    bool visible_fails;
    strings expected_dispatched;
    bool expected_found;
  };
  const row rows[] = {
      {"none registered", {}, false, powerpoint_ids, false},
      {"only a later version", {"PowerPoint.Application.15"}, false,
       {powerpoint_ids[0], powerpoint_ids[1], powerpoint_ids[2]}, true},
      {"started instance that cannot hide", powerpoint_ids, true, powerpoint_ids, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    // Each registered identifier leads to the one instance pp, which is why starts stays 1 even
    // when the whole list is dispatched.
    register_ids(r.registered, "pp");
    office().instances["pp"].visible_fails = r.visible_fails;
    office().presentations[path].slides = slides{{shape(text("Quarterly Figures"))}};

    const search_job_result outcome = ppt(path, "figures");

    EXPECT_EQ(dispatched(), r.expected_dispatched);
    if (!r.expected_found) {
      EXPECT_EQ(outcome, no_powerpoint);
      EXPECT_EQ(pauses(), 0);
      EXPECT_EQ(office().log().size(), r.expected_dispatched.size()) << "nothing but dispatches";
      continue;
    }
    EXPECT_EQ(outcome, path);
    // Four pauses make up a full run. The counts in these tests fit one pause for each step that
    // succeeds: getting the program, opening, closing and quitting.
    EXPECT_EQ(pauses(), 4);
    const fake_instance pp = office().instance("pp");
    EXPECT_EQ(pp.quits, 1) << "started by the program, so quit";
    EXPECT_EQ(pp.starts, 1);
    // Hiding leaves visible false; where it is refused the window stays visible, so the expected
    // value equals visible_fails.
    EXPECT_EQ(pp.visible, r.visible_fails);
  }
}

// A shape whose TextRange or Text cannot be read is skipped and the next one is tried. A failure
// of HasTextFrame, TextFrame or HasText ends the search with an error instead, even when the next
// shape holds the words.
TEST_F(PptBranch, ShapesAreReadInOrderUntilTheFirstHit) {
  fake_shape no_frame;
  no_frame.has_text_frame = truth::no;
  fake_shape empty_frame;
  empty_frame.has_text = truth::no;
  fake_shape range_fails = shape(text("target"));
  range_fails.text_range_fails = true;
  fake_shape frame_check_fails;
  frame_check_fails.has_text_frame = truth::fails;
  fake_shape frame_fails;
  frame_fails.text_frame_fails = true;
  fake_shape has_text_fails;
  has_text_fails.has_text = truth::fails;

  struct row {
    const char* name;
    // No value makes reading Slides itself fail; an empty list is a deck that opens and has
    // nothing to search.
    std::optional<slides> deck;
    std::string words;
    search_job_result expected;
    std::optional<result_entry> expected_entry;
    strings expected_reads;  // the shapes whose HasTextFrame was read
  };
  const auto error = [](const std::string& message) { return "Error processing " + path + ": " + message; };
  // Each shape is searched on its own, so words split over two shapes or slides give nothing. The
  // context comes from the trimmed, lower-cased text: "A TARGET here" is recorded as "a ",
  // "target", " here".
  const row rows[] = {
      {"hit in the first shape", slides{{shape(text("A TARGET here")), shape(text("target"))}, {shape(text("x"))}},
       "target", path, result_entry{"a ", "target", " here"}, {"HasTextFrame 1.1"}},
      {"text trimmed at both ends", slides{{shape(text(" \t Target words\r"))}}, "target words", path,
       result_entry{"", "target words", ""}, {"HasTextFrame 1.1"}},
      {"words across two shapes", slides{{shape(text("target")), shape(text("words"))}}, "target words",
       std::nullopt, std::nullopt, {"HasTextFrame 1.1", "HasTextFrame 1.2"}},
      {"words across two slides", slides{{shape(text("target"))}, {shape(text("words"))}}, "target words",
       std::nullopt, std::nullopt, {"HasTextFrame 1.1", "HasTextFrame 2.1"}},
      {"frames without text are passed over", slides{{no_frame, empty_frame, shape(text("target"))}}, "target", path,
       result_entry{"", "target", ""}, {"HasTextFrame 1.1", "HasTextFrame 1.2", "HasTextFrame 1.3"}},
      {"unreadable TextRange passed over", slides{{range_fails}, {shape(text("target"))}}, "target", path,
       result_entry{"", "target", ""}, {"HasTextFrame 1.1", "HasTextFrame 2.1"}},
      {"unreadable Text passed over", slides{{shape(fails()), shape(nothing()), shape(text("target"))}}, "target",
       path, result_entry{"", "target", ""}, {"HasTextFrame 1.1", "HasTextFrame 1.2", "HasTextFrame 1.3"}},
      {"HasTextFrame fails", slides{{frame_check_fails, shape(text("target"))}}, "target",
       error("HasTextFrame failed"), std::nullopt, {"HasTextFrame 1.1"}},
      {"TextFrame fails", slides{{frame_fails, shape(text("target"))}}, "target", error("TextFrame failed"),
       std::nullopt, {"HasTextFrame 1.1"}},
      {"HasText fails", slides{{has_text_fails}, {shape(text("target"))}}, "target", error("HasText failed"),
       std::nullopt, {"HasTextFrame 1.1"}},
      {"no slides", slides{}, "target", std::nullopt, std::nullopt, {}},
      {"Slides fails", std::nullopt, "target", error("Slides failed"), std::nullopt, {}},
      {"an unpaired surrogate is left out", slides{{shape(text("\xED\xB0\x80" "Target"))}}, "target", path,
       result_entry{"", "target", ""}, {"HasTextFrame 1.1"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    register_ids(powerpoint_ids, "pp");
    office().presentations[path].slides = r.deck;

    EXPECT_EQ(ppt(path, r.words), r.expected);

    // The numbers are slide and shape, counted from 1. In the first row shape 1.2 also holds the
    // word, so a lone 1.1 shows that reading stops at the hit.
    EXPECT_EQ(lines("HasTextFrame"), r.expected_reads);
    const auto recorded = hits();
    if (r.expected_entry) {
      ASSERT_EQ(recorded.size(), 1u);
      EXPECT_EQ(recorded[0].first, path);
      EXPECT_EQ(recorded[0].second, *r.expected_entry);
    } else {
      EXPECT_TRUE(recorded.empty());
    }
    // Closing and quitting are expected in every row, so a hit or an error halfway through the
    // deck must not skip them.
    EXPECT_EQ(lines("Close"), strings{"Close " + path});
    EXPECT_EQ(lines("Quit"), strings{"Quit pp"});
    EXPECT_EQ(pauses(), 4);
  }
}

// A failure to open is the outcome of the search, but one in Close or Quit is not: those rows give
// the same empty result as a plain miss. Quit must run even when opening or closing failed.
TEST_F(PptBranch, FailuresOfOpenCloseAndQuit) {
  struct row {
    const char* name;
    bool scripted, collection_fails, close_fails, quit_fails;
    search_job_result expected;
    int expected_pauses;
  };
  const row rows[] = {
      {"Open fails", false, false, false, false, "Error opening " + path + ": The file could not be opened", 2},
      {"Presentations fails", true, true, false, false,
       "Error opening " + path + ": the collection cannot be read", 2},
      {"Close fails, Quit still runs", true, false, true, false, std::nullopt, 3},
      {"Quit fails", true, false, false, true, std::nullopt, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    register_ids(powerpoint_ids, "pp");
    office().instances["pp"].collection_fails = r.collection_fails;
    office().instances["pp"].quit_fails = r.quit_fails;
    // The first row relies on the fake refusing a path that has no script. The second is scripted,
    // but its collection fails before the file can be opened.
    if (r.scripted) {
      office().presentations[path].slides = slides{{shape(text("nothing here"))}};
      office().presentations[path].close_fails = r.close_fails;
    }

    EXPECT_EQ(ppt(path, "target"), r.expected);
    EXPECT_EQ(pauses(), r.expected_pauses);
    // A call that fails leaves no line in the log, so only the last row, where the file opens and
    // closes properly, shows a Close.
    EXPECT_EQ(lines("Close").size(), r.scripted && !r.collection_fails && !r.close_fails ? 1u : 0u);
    EXPECT_EQ(lines("Quit").size(), r.quit_fails ? 0u : 1u);
  }
}

// A program that was already running is neither hidden nor quit, and a file already open in it
// stays open. Only a presentation the search opened itself is closed again.
TEST_F(PptBranch, TheUsersRunningProgramKeepsItsPresentations) {
  const std::string users_own = "C:\\full\\plans.ppt";
  for (const bool file_already_open : {false, true}) {
    SCOPED_TRACE(file_already_open ? "the file is open in it" : "the file is not open in it");
    fresh();
    register_ids(powerpoint_ids, "pp");
    fake_instance& pp = office().instances["pp"];
    pp.running = true;
    pp.open_files = {users_own};
    if (file_already_open) pp.open_files.push_back(fake_office::full_name(path));
    // Copied before the search, because pp refers to the live instance and its list could change
    // during the run.
    const strings open_before = pp.open_files;
    office().presentations[path].slides = slides{{shape(text("target"))}};

    EXPECT_EQ(ppt(path, "target"), path);

    const fake_instance after = office().instance("pp");
    EXPECT_TRUE(after.running);
    EXPECT_TRUE(after.visible);
    // The final state alone would miss a window that was hidden and then shown again, so the log
    // must hold no Visible line at all.
    EXPECT_TRUE(lines("Visible").empty());
    EXPECT_EQ(after.quits, 0);
    EXPECT_EQ(after.open_files, open_before);
    EXPECT_EQ(lines("Close").size(), file_already_open ? 0u : 1u);
    // Without Quit the full run of four drops to three pauses, and without Close as well to two.
    EXPECT_EQ(pauses(), file_already_open ? 2 : 3);
    EXPECT_EQ(after.automation_security, 1);
  }
}

}  // namespace
}  // namespace ferrith::testing
