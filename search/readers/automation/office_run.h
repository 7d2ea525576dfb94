#pragma once
// What the .doc and .ppt branches share: one run's hold on an office
// application through automation, from preparing the thread to the clean-up.
//
// A run lives on one worker thread and serves one file. Its order: construct
// (prepares the thread), obtain_application, pause, disable_macros, open, pause,
// the branch's own reading, clean_up, destroy (releases every object, then
// undoes the thread's preparation).

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "automation.h"
#include "instance_record.h"

namespace ferrith::automation {

// The pause between the steps of a run.
inline constexpr std::chrono::milliseconds step_pause{200};

// What the branches are driven with: the backend, the shared record of
// instances, and the sleeper that makes each pause (tests count the calls).
struct automation_context {
  backend& com;
  instance_record& record;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The platform's backend, the program's one record and a real sleeper.
const automation_context& platform_context();

// Lower-cases one unit of text for the search. A text that is not well-formed
// UTF-8 (such as one holding an unpaired surrogate) is lower-cased without the
// bytes that have no UTF-8 form. Throws std::bad_alloc only.
std::string lower_case_unit(std::string_view text);

class office_run {
 public:
  // Prepares the calling thread for automation.
  explicit office_run(const automation_context& context);
  office_run(const office_run&) = delete;
  office_run& operator=(const office_run&) = delete;

  // Releases every object the run holds, leaves the record if clean_up did not,
  // then undoes the thread's preparation. Never throws.
  ~office_run();

  // Tries `versions` in order until a dispatch gives an instance that was
  // already running and that the program did not start, or one that the
  // program started and whose Visible could be set to false. A failing
  // dispatch or Visible is dropped. Returns false when no dispatch succeeded.
  // Throws only for failures of the program itself (std::bad_alloc).
  bool obtain_application(std::span<const std::string_view> versions);

  // One pause of step_pause through the context's sleeper.
  void pause();

  // Sets the application's AutomationSecurity to force-disable (3) so that no
  // macro of a searched file runs, unless a run using the same instance already
  // did; the last run to use the instance puts the earlier value back. A
  // failure is dropped.
  void disable_macros();

  // Opens `path` (unchanged) with the Open method of the application's
  // `collection` ("Documents", "Presentations"). Tells whether this Open opened
  // it or gave one that was already open in the instance (compared by the
  // FullName of every document before; when that cannot be told the document is
  // taken as already open, so a document of the user's is never closed).
  // Throws automation_error when the collection cannot be read or Open fails.
  object& open(std::string_view collection, const std::string& path);

  // The clean-up, each part guarded: closes the document with `close` when this
  // run opened it, then a pause; then, when the program started the instance
  // and no other run still uses it, Quit and a pause. A failing close or Quit
  // is dropped and its pause left out. Never throws.
  void clean_up(const std::function<void(object&)>& close) noexcept;

 private:
  // Leaves the record for the instance held; the caller holds the record's
  // lock. When this run was the last user: gives back the macro setting of an
  // instance the program did not start, and quits one it did. Returns whether
  // Quit was called and succeeded. Never throws.
  bool leave_instance() noexcept;

  const automation_context& context_;
  bool thread_prepared_ = false;
  object_ptr application_;
  bool joined_ = false;  // this run counts as a user of instance_key_
  std::string instance_key_;
  object_ptr document_;
  bool opened_by_run_ = false;
};

}  // namespace ferrith::automation
