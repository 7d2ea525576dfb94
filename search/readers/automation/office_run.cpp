/*
 * Carries one run through dispatch, macro setting, opening and clean-up, while the shared record
 * decides what may be hidden, restored or quit. obtain_application joins the record under the
 * instance's key, and later steps work on the application it stored. Steps that depend on other
 * runs hold the record's lock, but pauses are made without it so that those runs can proceed.
 * joined_ tells clean_up and the destructor whether a use is still to be given back.
 */
#include "office_run.h"

#include <optional>
#include <set>
#include <thread>

#include "../../unicode.h"
#include "utf16.h"

namespace ferrith::automation {
namespace {

constexpr std::int64_t force_disable = 3;  // msoAutomationSecurityForceDisable

// An object or an empty value has no argument form and gives nothing, so the earlier setting then
// counts as unknown and is not restored.
std::optional<argument> as_argument(const value& v) {
  if (std::holds_alternative<bool>(v)) return std::get<bool>(v);
  if (std::holds_alternative<std::int64_t>(v)) return std::get<std::int64_t>(v);
  if (std::holds_alternative<double>(v)) return std::get<double>(v);
  if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  return std::nullopt;
}

// The FullName of every document of `documents`, or nothing when any of them
// cannot be read.
std::optional<std::set<std::string>> full_names(object& documents) {
  try {
    std::set<std::string> names;
    auto members = documents.enumerate();
    while (auto member = members->next()) {
      object_ptr document = take_object(std::move(*member), "a member of the collection");
      names.insert(take_text(document->get("FullName"), "FullName"));
    }
    return names;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

const automation_context& platform_context() {
  // Declared before the context that refers to it, so it is built first and destroyed last.
  static instance_record record;
  static const automation_context context{platform_backend(), record,
                                          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
  return context;
}

std::string lower_case_unit(std::string_view text) {
  if (is_valid_utf8(text)) return to_lower(text);
  return to_lower(well_formed_utf8(text));
}

office_run::office_run(const automation_context& context)
    : context_(context), thread_prepared_(context.com.initialise_thread()) {}

office_run::~office_run() {
  if (joined_) {
    try {
      auto held = context_.record.hold();
      context_.record.leave(instance_key_);
    } catch (...) {
    }
  }
  // Objects go before the thread's preparation is undone, because COM references must not be
  // released after that.
  document_.reset();
  application_.reset();
  if (thread_prepared_) context_.com.uninitialise_thread();
}

bool office_run::obtain_application(std::span<const std::string_view> versions) {
  for (const std::string_view identifier : versions) {
    auto held = context_.record.hold();
    dispatched got;
    try {
      got = context_.com.dispatch(identifier);
    } catch (...) {
      continue;  // not registered, cannot be started, ...: the next identifier
    }
    if (!got.application) continue;
    // A second identifier may reach the instance already held. The run then joins without being
    // counted again, so one leave still balances it.
    const bool same_instance = joined_ && got.instance_key == instance_key_;
    // This must precede the assignment to application_, since leave_instance may restore or quit
    // through the object still held there.
    if (joined_ && !same_instance) leave_instance();  // the earlier object is let go
    joined_ = false;
    const bool program_started = context_.record.join(got.instance_key, got.started, !same_instance);
    joined_ = true;
    instance_key_ = std::move(got.instance_key);
    application_ = std::move(got.application);
    held.unlock();

    // An instance the program did not start is the user's: never hidden.
    if (!program_started) break;
    try {
      application_->put("Visible", false);
      break;
    } catch (...) {
      // Shown all the same; the next identifier may give one that hides.
    }
  }
  return application_ != nullptr;
}

void office_run::pause() { context_.sleep(step_pause); }

void office_run::disable_macros() {
  try {
    auto held = context_.record.hold();
    // A second run reading the property now would find 3 and record that as the value to restore,
    // so it stops here.
    if (context_.record.security_forced(instance_key_)) return;
    std::optional<argument> earlier;
    try {
      earlier = as_argument(application_->get("AutomationSecurity"));
    } catch (...) {
    }
    application_->put("AutomationSecurity", force_disable);
    context_.record.note_security_forced(instance_key_, std::move(earlier));
  } catch (...) {
    // Not every application has the property; the run goes on.
  }
}

object& office_run::open(std::string_view collection, const std::string& path) {
  auto held = context_.record.hold();
  object_ptr documents = get_object(*application_, collection);
  // Read before Open: afterwards the document would be listed whether or not this run opened it.
  const std::optional<std::set<std::string>> open_before = full_names(*documents);
  const argument arguments[] = {path};
  document_ = take_object(documents->call("Open", arguments), "the result of Open");
  opened_by_run_ = false;
  if (open_before) {
    try {
      opened_by_run_ = !open_before->contains(take_text(document_->get("FullName"), "FullName"));
    } catch (...) {
    }
  }
  return *document_;
}

void office_run::clean_up(const std::function<void(object&)>& close) noexcept {
  if (document_ && opened_by_run_) {
    try {
      {
        // The inner scope gives the lock up before the pause.
        auto held = context_.record.hold();
        close(*document_);
      }
      pause();
    } catch (...) {
    }
  }
  if (joined_) {
    bool quit = false;
    try {
      auto held = context_.record.hold();
      quit = leave_instance();
    } catch (...) {
    }
    if (quit) {
      try {
        pause();
      } catch (...) {
      }
    }
  }
}

bool office_run::leave_instance() noexcept {
  try {
    // Cleared first, so the destructor cannot leave the record a second time for the same use.
    joined_ = false;
    const instance_record::leaving leaving = context_.record.leave(instance_key_);
    if (!leaving.last) return false;
    if (!leaving.started) {
      // Quitting ends an instance the program started together with its
      // setting; the user's instance gets its own setting back.
      if (leaving.earlier_security) {
        try {
          application_->put("AutomationSecurity", *leaving.earlier_security);
        } catch (...) {
        }
      }
      return false;
    }
    application_->call("Quit");
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace ferrith::automation
