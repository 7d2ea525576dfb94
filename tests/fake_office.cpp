/*
 * Plays the part of an office automation server by building its objects out of closures over a
 * scripted fake_office. dispatch finds or starts an instance and returns an application object,
 * from which callers reach collections, documents or slides, and at last text ranges. Objects hold
 * the instance's key, not its state, so they see changes such as a Quit at their next use. Calls
 * run under the office's lock, and misuse is reported through breach. A thread has to release its
 * objects before it calls uninitialise_thread.
 */
#include "fake_office.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace ferrith::testing {
namespace {

using automation::argument;
using automation::automation_error;
using automation::named_argument;
using automation::object_ptr;
using automation::value;

// Raised and lowered by fake_object's constructor and destructor, so uninitialise_thread can tell
// whether this thread still holds objects.
thread_local int objects_on_this_thread = 0;

using getter = std::function<value()>;

// One object of the fake: its members are functions made by the builders below.
// `instance_key` ties it to an instance; once that instance has quit, every use
// is a breach.
class fake_object final : public automation::object {
 public:
  // std::less<> lets these maps be searched with a string_view without building a string first.
  std::map<std::string, getter, std::less<>> gets;
  std::map<std::string, std::function<void(const argument&)>, std::less<>> puts;
  std::map<std::string, std::function<value(std::span<const argument>, std::span<const named_argument>)>, std::less<>>
      calls;
  // Set only on collections; left empty, it makes enumerate() fail. It returns makers of elements,
  // so an element is built only when the walk reaches it.
  std::function<std::vector<getter>()> members;

  fake_object(fake_office& office, std::string instance_key)
      : office_(office), instance_key_(std::move(instance_key)), thread_(std::this_thread::get_id()) {
    ++office_.live_;
    ++objects_on_this_thread;
  }
  ~fake_object() override {
    *alive_ = false;
    // Only the thread is checked here, not whether the instance runs: letting go of an object
    // after Quit is allowed, using it is not.
    if (std::this_thread::get_id() != thread_) office_.breach();
    --office_.live_;
    --objects_on_this_thread;
  }

  value get(std::string_view property) override {
    // The lock stays held while the closure runs, which is why the builders' closures read and
    // change office state without locking.
    std::lock_guard held(office_.lock_);
    check();
    const auto it = gets.find(property);
    if (it == gets.end()) throw automation_error("unknown property " + std::string(property));
    return it->second();
  }
  void put(std::string_view property, const argument& new_value) override {
    std::lock_guard held(office_.lock_);
    check();
    const auto it = puts.find(property);
    if (it == puts.end()) throw automation_error("unknown property " + std::string(property));
    it->second(new_value);
  }
  value call(std::string_view method, std::span<const argument> positional,
             std::span<const named_argument> named) override {
    std::lock_guard held(office_.lock_);
    check();
    const auto it = calls.find(method);
    if (it == calls.end()) throw automation_error("unknown method " + std::string(method));
    return it->second(positional, named);
  }
  std::unique_ptr<automation::enumerator> enumerate() override;

  // Call with the office's lock held. Use from another thread is reported but still answered,
  // whereas use after the instance has quit is reported and then fails.
  void check() {
    if (std::this_thread::get_id() != thread_) office_.breach();
    if (!office_.instances.at(instance_key_).running) {
      office_.breach();
      throw automation_error("the instance has quit");
    }
  }

  fake_office& office_;
  std::string instance_key_;
  std::thread::id thread_;
  // Shared with the enumerators, so the flag outlives the object and can still tell them that it
  // is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class fake_enumerator final : public automation::enumerator {
 public:
  fake_enumerator(fake_object& owner, std::vector<getter> members)
      : owner_(owner), alive_(owner.alive_), members_(std::move(members)) {}
  std::optional<value> next() override {
    if (!*alive_) {  // the caller let the collection go while walking it
      owner_.office_.breach();
      throw automation_error("the collection was released");
    }
    std::lock_guard held(owner_.office_.lock_);
    owner_.check();
    if (next_ == members_.size()) return std::nullopt;
    // The index moves on before the maker runs, so a maker that throws is not tried again by the
    // next call.
    return members_[next_++]();
  }

 private:
  fake_object& owner_;  // used only while *alive_
  std::shared_ptr<bool> alive_;
  std::vector<getter> members_;
  std::size_t next_ = 0;
};

std::unique_ptr<automation::enumerator> fake_object::enumerate() {
  std::lock_guard held(office_.lock_);
  check();
  if (!members) throw automation_error("not a collection");
  return std::make_unique<fake_enumerator>(*this, members());
}

// For a failure, the reply's text is the error message rather than an answer.
value answer(const reply& r) {
  switch (r.kind) {
    case reply::text_reply: return r.text;
    case reply::no_value: return std::monostate{};
    case reply::failure: break;
  }
  throw automation_error(r.text);
}

value answer(truth t, const std::string& what) {
  if (t == truth::fails) throw automation_error(what + " failed");
  // Automation represents true as -1, not 1, so callers must test for non-zero.
  return std::int64_t{t == truth::yes ? -1 : 0};
}

std::unique_ptr<fake_object> make(fake_office& office, const std::string& key) {
  return std::make_unique<fake_object>(office, key);
}

// The reply is copied into the closure. A scripted failure therefore shows when Text is read, not
// when the range is obtained.
object_ptr text_range(fake_office& office, const std::string& key, reply r) {
  auto range = make(office, key);
  range->gets["Text"] = [r] { return answer(r); };
  return range;
}

object_ptr document_object(fake_office& office, const std::string& key, const std::string& name);

// `path` has to be a key of office.documents. The closures look the document up again at each use,
// so a test can change the script while the object is held.
object_ptr word_document(fake_office& office, const std::string& key, const std::string& path) {
  const std::string name = fake_office::full_name(path);
  auto doc = make(office, key);
  doc->gets["FullName"] = [name] { return name; };
  doc->gets["Content"] = [&office, key, path] {
    const fake_document& d = office.documents.at(path);
    auto range = make(office, key);
    // Text and End are both copied when Content is read, so one range object keeps answering from
    // the same moment.
    range->gets["Text"] = [r = d.content] { return answer(r); };
    range->gets["End"] = [end = d.content_end] { return end; };
    return object_ptr(std::move(range));
  };
  doc->calls["Range"] = [&office, key, path](std::span<const argument> args, std::span<const named_argument>) {
    const fake_document& d = office.documents.at(path);
    if (args.empty()) return value(text_range(office, key, d.whole_range));
    // The comparison covers the kind of argument as well as its value, so a boolean false does not
    // pass for the start 0.
    if (args.size() == 2 && args[0] == argument(std::int64_t{0})) {
      // The requested end goes only into the log, as in "Range 0 120" for an end of 120; the
      // scripted reply is the same whatever the end.
      office.note("Range 0 " + std::to_string(std::get<std::int64_t>(args[1])));
      return value(text_range(office, key, d.range_to_end));
    }
    throw automation_error("Range: bad arguments");
  };
  doc->gets["Paragraphs"] = [&office, key, path] {
    const fake_document& d = office.documents.at(path);
    // No list at all means that reading the property fails; an empty list gives a collection
    // without members.
    if (!d.paragraphs) throw automation_error("Paragraphs failed");
    auto collection = make(office, key);
    collection->members = [&office, key, paragraphs = *d.paragraphs] {
      std::vector<getter> members;
      for (const reply& r : paragraphs)
        members.push_back([&office, key, r] {
          auto paragraph = make(office, key);
          paragraph->gets["Range"] = [&office, key, r] { return value(text_range(office, key, r)); };
          return value(object_ptr(std::move(paragraph)));
        });
      return members;
    };
    return value(object_ptr(std::move(collection)));
  };
  doc->calls["Close"] = [&office, key, path, name](std::span<const argument> args,
                                                         std::span<const named_argument> named) {
    // Closing must say explicitly that nothing is saved. Any other form is reported as a breach,
    // yet the close still goes ahead.
    if (!args.empty() || named.size() != 1 || named[0].name != "SaveChanges" || named[0].value != argument(false))
      office.breach();
    // Thrown before the list is touched, so a document whose Close fails still counts as open and
    // the log has no Close entry.
    if (office.documents.at(path).close_fails) throw automation_error("Close failed");
    auto& open = office.instances.at(key).open_files;
    std::erase(open, name);
    office.note("Close " + path);
    return value();
  };
  return doc;
}

// Built like word_document, but with failures scripted at every level from the slides down to the
// text of a shape, and with a Close that takes no arguments.
object_ptr presentation(fake_office& office, const std::string& key, const std::string& path) {
  const std::string name = fake_office::full_name(path);
  auto ppt = make(office, key);
  ppt->gets["FullName"] = [name] { return name; };
  ppt->gets["Slides"] = [&office, key, path] {
    const fake_presentation& p = office.presentations.at(path);
    if (!p.slides) throw automation_error("Slides failed");
    auto collection = make(office, key);
    // The slides are copied here and handed down by value, so a walk in progress does not depend
    // on the script staying unchanged.
    collection->members = [&office, key, slides = *p.slides] {
      std::vector<getter> members;
      for (std::size_t s = 0; s < slides.size(); ++s)
        members.push_back([&office, key, s, shapes = slides[s]] {
          auto slide = make(office, key);
          slide->gets["Shapes"] = [&office, key, s, shapes] {
            auto collection = make(office, key);
            collection->members = [&office, key, s, shapes] {
              std::vector<getter> members;
              for (std::size_t i = 0; i < shapes.size(); ++i)
                members.push_back([&office, key, s, i, shape = shapes[i]] {
                  // Counts from 1 in the log: the third shape of the first slide is "1.3".
                  const std::string where = std::to_string(s + 1) + "." + std::to_string(i + 1);
                  auto obj = make(office, key);
                  obj->gets["HasTextFrame"] = [&office, shape, where] {
                    // Noted before the answer, so a read that fails is logged too and a test can
                    // see how far a walk came.
                    office.note("HasTextFrame " + where);
                    return answer(shape.has_text_frame, "HasTextFrame");
                  };
                  obj->gets["TextFrame"] = [&office, key, shape] {
                    // The frame, its HasText, its TextRange and the range's Text can fail
                    // separately, so a caller's handling of each step can be tested alone.
                    if (shape.text_frame_fails) throw automation_error("TextFrame failed");
                    auto frame = make(office, key);
                    frame->gets["HasText"] = [shape] { return answer(shape.has_text, "HasText"); };
                    frame->gets["TextRange"] = [&office, key, shape] {
                      if (shape.text_range_fails) throw automation_error("TextRange failed");
                      return value(text_range(office, key, shape.text));
                    };
                    return value(object_ptr(std::move(frame)));
                  };
                  return value(object_ptr(std::move(obj)));
                });
              return members;
            };
            return value(object_ptr(std::move(collection)));
          };
          return value(object_ptr(std::move(slide)));
        });
      return members;
    };
    return value(object_ptr(std::move(collection)));
  };
  ppt->calls["Close"] = [&office, key, path, name](std::span<const argument> args, std::span<const named_argument> named) {
    if (!args.empty() || !named.empty()) office.breach();
    if (office.presentations.at(path).close_fails) throw automation_error("Close failed");
    std::erase(office.instances.at(key).open_files, name);
    office.note("Close " + path);
    return value();
  };
  return ppt;
}

// A document object for an open file, found by its full name.
object_ptr document_object(fake_office& office, const std::string& key, const std::string& name) {
  // Documents are searched before presentations, so a full name scripted as both gives the
  // document.
  for (const auto& [path, d] : office.documents)
    if (fake_office::full_name(path) == name) return word_document(office, key, path);
  for (const auto& [path, p] : office.presentations)
    if (fake_office::full_name(path) == name) return presentation(office, key, path);
  auto other = make(office, key);  // a document of the user's that the test does not script
  other->gets["FullName"] = [name] { return name; };
  return other;
}

// `word` decides which script Open consults. It does not filter the members: they are all the
// files open in the instance.
object_ptr collection(fake_office& office, const std::string& key, bool word) {
  auto docs = make(office, key);
  docs->members = [&office, key] {
    std::vector<getter> members;
    // The names are copied when the walk begins, so closing files during it neither shortens the
    // walk nor upsets its position.
    for (const std::string& name : office.instances.at(key).open_files)
      members.push_back([&office, key, name] { return value(document_object(office, key, name)); });
    return members;
  };
  docs->calls["Open"] = [&office, key, word](std::span<const argument> args, std::span<const named_argument> named) {
    if (args.size() != 1 || !named.empty() || !std::holds_alternative<std::string>(args[0])) office.breach();
    const std::string path = std::get<std::string>(args[0]);
    const bool known = word ? office.documents.contains(path) : office.presentations.contains(path);
    // A path scripted for the other kind is unknown here as well: a presentation opened through
    // Documents fails with the same message.
    if (!known) throw automation_error(office.open_failure);
    const std::string name = fake_office::full_name(path);
    auto& open = office.instances.at(key).open_files;
    // An open file is listed once however often it is opened. After two Opens a single Close takes
    // it off the list, although both calls returned an object.
    if (std::find(open.begin(), open.end(), name) == open.end()) {
      open.push_back(name);
      office.note("Open " + path);
    } else {
      office.note("Open " + path + " (already open)");
    }
    return value(word ? word_document(office, key, path) : presentation(office, key, path));
  };
  return docs;
}

object_ptr application(fake_office& office, const std::string& key) {
  auto app = make(office, key);
  app->puts["Visible"] = [&office, key](const argument& v) {
    fake_instance& inst = office.instances.at(key);
    // Checked before the change, so a refused put leaves the visibility as it was and logs
    // nothing.
    if (inst.visible_fails) throw automation_error("Visible cannot be set");
    inst.visible = std::get<bool>(v);
    office.note(std::string("Visible ") + (inst.visible ? "true" : "false"));
  };
  app->gets["AutomationSecurity"] = [&office, key] {
    const fake_instance& inst = office.instances.at(key);
    // An unset value makes reading fail, but a successful put sets it, and later reads then
    // succeed.
    if (!inst.automation_security) throw automation_error("no AutomationSecurity");
    return value(*inst.automation_security);
  };
  app->puts["AutomationSecurity"] = [&office, key](const argument& v) {
    fake_instance& inst = office.instances.at(key);
    if (inst.security_put_fails) throw automation_error("AutomationSecurity cannot be set");
    inst.automation_security = std::get<std::int64_t>(v);
    office.note("AutomationSecurity " + std::to_string(*inst.automation_security));
  };
  // Every application offers both names, whichever identifier it was dispatched under.
  for (const char* name : {"Documents", "Presentations"}) {
    const bool word = std::string_view(name) == "Documents";
    app->gets[name] = [&office, key, word] {
      if (office.instances.at(key).collection_fails) throw automation_error("the collection cannot be read");
      return value(collection(office, key, word));
    };
  }
  app->calls["Quit"] = [&office, key](std::span<const argument> args, std::span<const named_argument> named) {
    if (!args.empty() || !named.empty()) office.breach();
    fake_instance& inst = office.instances.at(key);
    // A failed Quit leaves the instance running with its files still open.
    if (inst.quit_fails) throw automation_error("Quit failed");
    // From here on check() rejects every object with this key, the application itself included, so
    // a second Quit is a breach. The entry stays in the map, where tests can read its counters.
    inst.running = false;
    inst.open_files.clear();
    ++inst.quits;
    office.note("Quit " + key);
    return value();
  };
  return app;
}

}  // namespace

std::vector<std::string> fake_office::log() const {
  // Returns a copy made under the lock, so the log can be read while other threads still use the
  // office.
  std::lock_guard held(lock_);
  return log_;
}

fake_instance fake_office::instance(const std::string& key) const {
  std::lock_guard held(lock_);
  return instances.at(key);
}

bool fake_office::initialise_thread() noexcept {
  ++prepared_;
  return true;
}

void fake_office::uninitialise_thread() noexcept {
  // Has to run on the thread being closed down, since the count it reads belongs to the calling
  // thread.
  if (objects_on_this_thread != 0) breach();
  ++unprepared_;
}

automation::dispatched fake_office::dispatch(std::string_view programmatic_identifier) {
  std::lock_guard held(lock_);
  const std::string id(programmatic_identifier);
  // Noted before the lookup, so attempts with an unregistered identifier appear in the log too.
  note("dispatch " + id);
  const auto it = registered.find(id);
  if (it == registered.end()) throw automation_error("Invalid class string");
  const std::string& key = it->second;
  // Creates a default entry the first time a key is used. Identifiers registered with the same key
  // share one instance.
  fake_instance& inst = instances[key];
  // Tells the caller whether this call started the instance or joined a running one. A second
  // dispatch before Quit returns false here and leaves `starts` and the visibility alone.
  const bool started = !inst.running;
  if (started) {
    inst.running = true;
    inst.visible = true;
    ++inst.starts;
  }
  return {application(*this, key), started, key};
}

}  // namespace ferrith::testing
