// The .doc branch against a scripted word processor.
#include "office_fixture.h"

namespace ferrith::testing {
namespace {

using strings = std::vector<std::string>;
const std::string path = "reports/old.doc";

class DocBranch : public office_test {};

TEST_F(DocBranch, IdentifiersAreTriedInOrderUntilOneServes) {
  struct row {
    const char* name;
    strings registered;  // all under one instance
    bool user_running;   // the user's word processor is already running
    bool visible_fails;
    strings expected_dispatched;
    bool expected_found;
  };
  const row rows[] = {
      {"none registered", {}, false, false, word_ids, false},
      {"only the second", {"Word.Application.16"}, false, false, {word_ids[0], word_ids[1]}, true},
      {"only the last", {"Word.Application.12"}, false, false, word_ids, true},
      {"started instance that cannot hide", word_ids, false, true, word_ids, true},
      {"user's instance running", word_ids, true, false, {word_ids[0]}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    register_ids(r.registered, "word");
    office().instances["word"].running = r.user_running;
    office().instances["word"].visible_fails = r.visible_fails;
    office().documents[path].content = text("The Quick brown fox");

    const search_job_result outcome = doc(path, "quick");

    EXPECT_EQ(dispatched(), r.expected_dispatched);
    if (!r.expected_found) {
      EXPECT_EQ(outcome, no_word);
      EXPECT_EQ(pauses(), 0);
      EXPECT_EQ(office().log().size(), r.expected_dispatched.size()) << "nothing but dispatches";
      continue;
    }
    EXPECT_EQ(outcome, path);
    EXPECT_EQ(pauses(), r.user_running ? 3 : 4);
    const fake_instance word = office().instance("word");
    if (r.user_running) {
      EXPECT_TRUE(lines("Visible").empty()) << "the user's instance is never hidden";
      EXPECT_TRUE(word.running);
      EXPECT_EQ(word.quits, 0);
    } else {
      EXPECT_FALSE(word.running);
      EXPECT_EQ(word.quits, 1);
      EXPECT_EQ(word.visible, r.visible_fails);
    }
    EXPECT_TRUE(word.open_files.empty());
  }
}

TEST_F(DocBranch, TextGettersAreTriedInOrderUntilOneGivesText) {
  struct row {
    const char* name;
    fake_document document;
    std::string words;
    search_job_result expected;
    std::optional<result_entry> expected_entry;
  };
  const auto document = [](reply content, reply whole, reply to_end, std::optional<std::vector<reply>> paragraphs) {
    fake_document d;
    d.content = std::move(content);
    d.whole_range = std::move(whole);
    d.range_to_end = std::move(to_end);
    d.paragraphs = std::move(paragraphs);
    return d;
  };
  const std::vector<reply> no_paragraphs;
  const std::string unreadable = "Error reading content from " + path;
  const row rows[] = {
      {"capitals in the content", document(text("Report: The QUICK Brown Fox"), fails(), fails(), std::nullopt),
       "quick brown", path, result_entry{"report: the ", "quick brown", " fox"}},
      {"content empty, whole range has it", document(text(""), text("a fox here"), fails(), std::nullopt), "fox",
       path, result_entry{"a ", "fox", " here"}},
      {"content fails, whole range has it", document(fails(), text("a fox here"), fails(), std::nullopt), "fox", path,
       result_entry{"a ", "fox", " here"}},
      {"range up to the content's end", document(fails(), nothing(), text("the fox"), std::nullopt), "fox", path,
       result_entry{"the ", "fox", ""}},
      {"paragraphs joined by line feeds", document(fails(), fails(), fails(), std::vector{text("One"), text("Two fox")}),
       "one\ntwo", path, result_entry{"", "one\ntwo", " fox"}},
      {"a paragraph that is no text fails the getter",
       document(fails(), fails(), fails(), std::vector{text("fox"), nothing()}), "fox", unreadable, std::nullopt},
      {"a lone carriage return is text", document(text("\r"), text("fox"), text("fox"), std::nullopt), "fox",
       std::nullopt, std::nullopt},
      {"every getter empty or failing", document(text(""), nothing(), fails(), no_paragraphs), "fox", unreadable,
       std::nullopt},
      {"no paragraphs and nothing else", document(nothing(), nothing(), nothing(), no_paragraphs), "fox", unreadable,
       std::nullopt},
      {"words not in the text", document(text("nothing to see"), fails(), fails(), std::nullopt), "fox", std::nullopt,
       std::nullopt},
      {"an unpaired surrogate is left out", document(text("a\xED\xA0\x80" "fox"), fails(), fails(), std::nullopt),
       "fox", path, result_entry{"a", "fox", ""}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    register_ids(word_ids, "word");
    office().documents[path] = r.document;

    EXPECT_EQ(doc(path, r.words), r.expected);

    const auto recorded = hits();
    if (r.expected_entry) {
      ASSERT_EQ(recorded.size(), 1u);
      EXPECT_EQ(recorded[0].first, path);
      EXPECT_EQ(recorded[0].second, *r.expected_entry);
    } else {
      EXPECT_TRUE(recorded.empty());
    }
    // Whatever the outcome: opened, closed, quit, four pauses.
    EXPECT_EQ(lines("Close"), strings{"Close " + path});
    EXPECT_EQ(lines("Quit"), strings{"Quit word"});
    EXPECT_EQ(pauses(), 4);
  }
}

TEST_F(DocBranch, TheThirdGetterAsksForTheRangeUpToTheContentsEnd) {
  register_ids(word_ids, "word");
  office().documents[path] = {fails(), nothing(), text("fox"), 1234, std::nullopt, false};
  EXPECT_EQ(doc(path, "fox"), path);
  EXPECT_EQ(lines("Range"), strings{"Range 0 1234"});
}

TEST_F(DocBranch, FailuresOfOpenCloseAndQuit) {
  struct row {
    const char* name;
    bool scripted;  // Open knows the file
    bool collection_fails, close_fails, quit_fails;
    search_job_result expected;
    int expected_pauses;
    bool expected_close, expected_quit;
  };
  const row rows[] = {
      {"Open fails", false, false, false, false, "Error opening " + path + ": The file could not be opened", 2, false,
       true},
      {"Documents fails", true, true, false, false, "Error opening " + path + ": the collection cannot be read", 2,
       false, true},
      {"Close fails", true, false, true, false, path, 3, false, true},
      {"Quit fails", true, false, false, true, path, 3, true, false},
      {"Close and Quit fail", true, false, true, true, path, 2, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    register_ids(word_ids, "word");
    office().instances["word"].collection_fails = r.collection_fails;
    office().instances["word"].quit_fails = r.quit_fails;
    if (r.scripted) {
      office().documents[path].content = text("a fox");
      office().documents[path].close_fails = r.close_fails;
    }

    EXPECT_EQ(doc(path, "fox"), r.expected);
    EXPECT_EQ(pauses(), r.expected_pauses);
    EXPECT_EQ(lines("Close").size(), r.expected_close ? 1u : 0u);
    EXPECT_EQ(lines("Quit").size(), r.expected_quit ? 1u : 0u);
  }
}

TEST_F(DocBranch, TheUsersRunningWordProcessorIsLeftAsItWas) {
  const std::string users_own = "C:\\full\\letter.doc";
  for (const bool file_already_open : {false, true}) {
    SCOPED_TRACE(file_already_open ? "the file is open in it" : "the file is not open in it");
    fresh();
    register_ids(word_ids, "word");
    fake_instance& word = office().instances["word"];
    word.running = true;
    word.automation_security = 2;
    word.open_files = {users_own};
    if (file_already_open) word.open_files.push_back(fake_office::full_name(path));
    office().documents[path].content = text("a fox");
    const strings open_before = word.open_files;

    EXPECT_EQ(doc(path, "fox"), path);

    const fake_instance after = office().instance("word");
    EXPECT_TRUE(after.running);
    EXPECT_TRUE(after.visible);
    EXPECT_TRUE(lines("Visible").empty());
    EXPECT_EQ(after.open_files, open_before) << "the documents it held, and no more";
    EXPECT_EQ(lines("Close").size(), file_already_open ? 0u : 1u);
    EXPECT_EQ(after.automation_security, 2) << "the user's macro setting is given back";
    EXPECT_EQ(lines("AutomationSecurity"), (strings{"AutomationSecurity 3", "AutomationSecurity 2"}));
  }
}

TEST_F(DocBranch, MacrosAreForcedOffBeforeTheDocumentIsOpened) {
  register_ids(word_ids, "word");
  office().documents[path].content = text("a fox");
  EXPECT_EQ(doc(path, "fox"), path);
  EXPECT_EQ(office().log(), (strings{"dispatch Word.Application", "Visible false", "AutomationSecurity 3",
                                   "Open " + path, "Close " + path, "Quit word"}));
}

TEST_F(DocBranch, AnApplicationWithoutTheMacroSettingIsStillRead) {
  for (const bool get_fails : {false, true}) {
    SCOPED_TRACE(get_fails ? "the setting cannot be read" : "the setting cannot be changed");
    fresh();
    register_ids(word_ids, "word");
    office().instances["word"].running = true;  // the user's: the setting would be given back
    if (get_fails) office().instances["word"].automation_security.reset();
    office().instances["word"].security_put_fails = !get_fails;
    office().documents[path].content = text("a fox");

    EXPECT_EQ(doc(path, "fox"), path);
    // A setting that could not be read is not "given back" as some guess.
    EXPECT_EQ(lines("AutomationSecurity").size(), get_fails ? 1u : 0u);
  }
}

TEST_F(DocBranch, AStartedInstanceLeftForALaterIdentifierIsQuit) {
  // The first identifier starts an instance that cannot hide; the second reaches
  // another that can. The first is not left running behind the program.
  office().registered[word_ids[0]] = "first";
  office().registered[word_ids[1]] = "second";
  office().instances["first"].visible_fails = true;
  office().documents[path].content = text("a fox");

  EXPECT_EQ(doc(path, "fox"), path);

  EXPECT_EQ(dispatched(), (strings{word_ids[0], word_ids[1]}));
  EXPECT_EQ(lines("Quit"), (strings{"Quit first", "Quit second"}));
  EXPECT_EQ(pauses(), 4) << "no pause between two identifiers";
}

}  // namespace
}  // namespace ferrith::testing
