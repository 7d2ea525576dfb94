#pragma once
// A scripted stand-in for the word processor and the presentation program as
// automation sees them. Tests register identifiers, start or leave instances
// running, give each file the replies its members make (a text, no value, or a
// failure), and read back what was called, in order, from log().
//
// Thread-safe: every member call takes the office's lock. It also checks the
// rules of automation that the branches must keep, counting each breach in
// breaches(): an object used on another thread than the one that obtained it,
// an object still held when its thread is uninitialised, a call on an instance
// that was quit, a Close without SaveChanges false for a document.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "readers/automation/automation.h"

namespace ferrith::testing {

// The reply of one member: a text, no value, or a failure with a message.
struct reply {
  enum kind_t { text_reply, no_value, failure } kind = no_value;
  std::string text;  // the text, or the failure's message
};
inline reply text(std::string t) { return {reply::text_reply, std::move(t)}; }
inline reply nothing() { return {reply::no_value, {}}; }
inline reply fails(std::string message = "member failed") { return {reply::failure, std::move(message)}; }

enum class truth { yes, no, fails };

struct fake_document {
  reply content = nothing();        // Content.Text
  reply whole_range = nothing();    // Range().Text
  reply range_to_end = nothing();   // Range(0, Content.End).Text
  std::int64_t content_end = 42;    // Content.End
  std::optional<std::vector<reply>> paragraphs = std::vector<reply>{};  // nothing: Paragraphs fails
  bool close_fails = false;
};

struct fake_shape {
  truth has_text_frame = truth::yes;
  bool text_frame_fails = false;
  truth has_text = truth::yes;
  bool text_range_fails = false;
  reply text = nothing();
};

struct fake_presentation {
  std::optional<std::vector<std::vector<fake_shape>>> slides = std::vector<std::vector<fake_shape>>{};  // nothing: Slides fails
  bool close_fails = false;
};

struct fake_instance {
  bool running = false;
  bool visible = true;
  bool visible_fails = false;
  std::optional<std::int64_t> automation_security = 1;  // nothing: the property fails
  bool security_put_fails = false;
  bool collection_fails = false;  // reading Documents / Presentations
  bool quit_fails = false;
  std::vector<std::string> open_files;  // the full names of the documents open in it
  int starts = 0;
  int quits = 0;
};

class fake_office final : public automation::backend {
 public:
  // --- the script (set up before the run) ---
  std::map<std::string, std::string> registered;  // identifier -> instance key
  std::map<std::string, fake_instance> instances;  // instance key -> instance
  std::map<std::string, fake_document> documents;  // path -> .doc file
  std::map<std::string, fake_presentation> presentations;  // path -> .ppt file
  std::string open_failure = "The file could not be opened";  // Open of a path not in the script

  static std::string full_name(const std::string& path) { return "C:\\full\\" + path; }

  // --- what happened ---
  std::vector<std::string> log() const;
  int breaches() const { return breaches_; }
  int live_objects() const { return live_; }
  int threads_prepared() const { return prepared_; }
  int threads_unprepared() const { return unprepared_; }
  fake_instance instance(const std::string& key) const;

  // --- automation::backend ---
  bool initialise_thread() noexcept override;
  void uninitialise_thread() noexcept override;
  automation::dispatched dispatch(std::string_view programmatic_identifier) override;

  // For the fake's own objects.
  mutable std::recursive_mutex lock_;
  std::vector<std::string> log_;
  std::atomic<int> breaches_{0};
  std::atomic<int> live_{0};
  std::atomic<int> prepared_{0};
  std::atomic<int> unprepared_{0};
  void note(std::string line) { log_.push_back(std::move(line)); }
  void breach() { ++breaches_; }
};

}  // namespace ferrith::testing
