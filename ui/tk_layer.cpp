/*
 * Wraps one Tcl/Tk interpreter for the rest of the program. Calls turn C++ values into Tcl
 * objects, run them as one command and convert the result, or a Tcl error, back. The interpreter
 * belongs to the thread that opened the session; other threads reach it through post, which queues
 * a task for that thread's event loop. alive_ is the state they share: it opens and shuts posting,
 * and falls when the root window or the session goes.
 */
#include "tk_layer.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstring>

#include "search_threads.h"

namespace ferrith::tk {
namespace {

Tcl_Interp* interp_ = nullptr;           // main thread only
Tcl_Encoding utf8_ = nullptr;            // main thread only
Tcl_ThreadId main_thread_{};             // set before any other thread can post
std::atomic<bool> alive_{false};

Tcl_Interp* need_interp() {
  if (interp_ == nullptr) throw error("no Tcl interpreter");
  return interp_;
}

// Tells whether text has the same bytes in UTF-8 and in Tcl's own form, so both directions can
// skip the converter. "abc" passes; "é" (C3 A9) and anything with a NUL do not.
bool plain_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}

// Tcl keeps text in its own form (NUL as C0 80, characters beyond the BMP as
// pairs); the utf-8 encoding converts both ways byte-exactly.
Tcl_Obj* new_text(std::string_view text) {
  if (plain_ascii(text)) return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(utf8_, text.data(), static_cast<int>(text.size()), &ds);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  Tcl_DStringFree(&ds);
  return obj;
}

// The bytes belong to the object, so they are copied out before anything else can change or free
// it.
std::string text_of(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  std::string_view raw(bytes, static_cast<std::size_t>(length));
  if (plain_ascii(raw)) return std::string(raw);
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8_, bytes, length, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

Tcl_Obj* new_obj(const value& v) {
  if (!v.is_list()) return new_text(v.text());
  std::vector<Tcl_Obj*> items;
  items.reserve(v.items().size());
  // Nested lists recurse. The new items have no references yet; the list object takes one on each
  // and frees them along with itself.
  for (const value& item : v.items()) items.push_back(new_obj(item));
  return Tcl_NewListObj(static_cast<int>(items.size()), items.data());
}

std::string result_text() { return text_of(Tcl_GetObjResult(interp_)); }

// Runs words; leaves the result in the interpreter. Throws on TCL_ERROR.
void eval_words(const std::vector<value>& words) {
  Tcl_Interp* interp = need_interp();
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const value& w : words) {
    Tcl_Obj* obj = new_obj(w);
    // Holds a reference across the call, since the command may take and drop its own; the matching
    // release comes before the error check, so a failing command leaks nothing.
    Tcl_IncrRefCount(obj);
    objs.push_back(obj);
  }
  // The words go to Tcl already separated and are not parsed again, so spaces, "$" or brackets in
  // a title or path stay literal.
  int code = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* obj : objs) Tcl_DecrRefCount(obj);
  if (code == TCL_ERROR) throw error(result_text());
}

// --- C++ commands -----------------------------------------------------------

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // The bridge from Tcl to a C++ command. Exceptions must not unwind through Tcl's C frames, so
  // each one becomes a Tcl error carrying its message.
  auto* fn = static_cast<command_fn*>(data);
  try {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(objc));
    for (int i = 0; i < objc; ++i) args.push_back(text_of(objv[i]));
    command_result r = (*fn)(args);
    Tcl_SetObjResult(interp, new_text(r.value));
    return r.stop ? TCL_BREAK : TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, new_text(e.what()));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown failure", -1));
  }
  return TCL_ERROR;
}

// Tcl calls this when the command is deleted or replaced, or its interpreter goes, so the function
// lives exactly as long as the command.
void delete_command(ClientData data) { delete static_cast<command_fn*>(data); }

// --- posted tasks -----------------------------------------------------------

struct task_event {
  Tcl_Event header;  // must come first: Tcl sees only this part
  std::function<void()>* task;
};

int run_task_event(Tcl_Event* event, int /*flags*/) {
  auto* self = reinterpret_cast<task_event*>(event);
  std::function<void()>* task = self->task;
  // The task is taken out of the event first, leaving this function as its only owner. It is
  // deleted below even when it is not run because the window has gone.
  self->task = nullptr;
  if (task != nullptr) {
    if (alive_.load()) {
      try {
        (*task)();
      } catch (...) {
        // A task has no one to report to.
      }
    }
    delete task;
  }
  return 1;  // handled: Tcl frees the event
}

int free_task_event(Tcl_Event* event, ClientData /*unused*/) {
  // Returning 0 leaves an event in the queue, so Tk's own events are untouched; only events with
  // our handler have a task to free.
  if (event->proc != run_task_event) return 0;
  auto* self = reinterpret_cast<task_event*>(event);
  delete self->task;
  self->task = nullptr;
  return 1;
}

}  // namespace

value::value(double number) {
  // 17 significant digits are enough to read back the same double: 0.1 becomes
  // "0.10000000000000001" and 1.0 becomes "1". The longest result, with sign and three-digit
  // exponent, is 24 characters.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", number);
  text_ = buffer;
}

value value::list(std::vector<value> items) {
  value v;
  v.items_ = std::move(items);
  // Kept apart from the items so that an empty list is still a list.
  v.is_list_ = true;
  return v;
}

std::string call(const std::vector<value>& words) {
  eval_words(words);
  return result_text();
}

long call_int(std::initializer_list<value> words) {
  eval_words(std::vector<value>(words));
  long n = 0;
  // On a result that is not a number, Tcl leaves its explanation as the interpreter's result,
  // which becomes the exception's text.
  if (Tcl_GetLongFromObj(interp_, Tcl_GetObjResult(interp_), &n) != TCL_OK) throw error(result_text());
  return n;
}

bool call_bool(std::initializer_list<value> words) {
  eval_words(std::vector<value>(words));
  int b = 0;
  if (Tcl_GetBooleanFromObj(interp_, Tcl_GetObjResult(interp_), &b) != TCL_OK) throw error(result_text());
  return b != 0;
}

std::vector<std::string> split_list(const std::string& list_text) {
  Tcl_Interp* interp = need_interp();
  Tcl_Obj* list = new_text(list_text);
  // The element array belongs to the list object, so the reference is held until each element has
  // been copied.
  Tcl_IncrRefCount(list);
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp, list, &count, &items) != TCL_OK) {
    Tcl_DecrRefCount(list);
    throw error(result_text());
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(text_of(items[i]));
  Tcl_DecrRefCount(list);
  return out;
}

void create_command(const std::string& name, command_fn fn) {
  Tcl_Interp* interp = need_interp();
  auto* data = new command_fn(std::move(fn));
  if (Tcl_CreateObjCommand(interp, name.c_str(), run_command, data, delete_command) == nullptr) {
    // Without a created command Tcl will never call delete_command, so the function is freed here.
    delete data;
    throw error("cannot create command " + name);
  }
}

// `rgba` must hold width * height * 4 bytes, row by row from the top. Tk copies them, so the
// buffer may go after the call. The SET rule overwrites the old pixels, alpha included, instead of
// blending over them.
void photo_put_rgba(const std::string& image_name, int width, int height, const std::uint8_t* rgba) {
  Tcl_Interp* interp = need_interp();
  Tk_PhotoHandle photo = Tk_FindPhoto(interp, image_name.c_str());
  if (photo == nullptr) throw error("no photo image " + image_name);
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(rgba);
  block.width = width;
  block.height = height;
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  if (Tk_PhotoPutBlock(interp, photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw error(result_text());
  }
}

void post(std::function<void()> task) {
  if (!alive_.load()) return;
  // Allocated by Tcl because Tcl frees the event itself once run_task_event returns 1.
  auto* event = static_cast<task_event*>(static_cast<void*>(Tcl_Alloc(sizeof(task_event))));
  event->header.proc = run_task_event;
  event->header.nextPtr = nullptr;
  try {
    event->task = new std::function<void()>(std::move(task));
  } catch (...) {
    Tcl_Free(reinterpret_cast<char*>(event));
    return;
  }
  // Queued at the tail, so tasks posted by one thread run in the order it posted them. The alert
  // is needed as well: queueing alone does not wake a main thread that is waiting for events.
  Tcl_ThreadQueueEvent(main_thread_, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(main_thread_);
}

bool window_alive() { return alive_.load(); }

// Handles at most one event and never waits; false means nothing was ready.
bool do_one_event() { return Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0; }

// Returns once the last main window has been destroyed.
void run_event_loop() { Tk_MainLoop(); }

session::session() {
  if (interp_ != nullptr) throw error("a Tcl interpreter is already running");
  // Sets up the Tcl library, encodings included, and so has to precede the first interpreter.
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (interp == nullptr) throw error("cannot create a Tcl interpreter");
  auto fail = [interp]() {
    // Copied before the delete, because the message lives inside the interpreter.
    std::string message = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    throw error(message);
  };
  // Tk_Init takes the application's name from argv0, so it is set beforehand.
  if (Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj("ferrith", -1), TCL_GLOBAL_ONLY) == nullptr) fail();
  if (Tcl_Init(interp) != TCL_OK) fail();
  if (Tk_Init(interp) != TCL_OK) fail();

  interp_ = interp;
  utf8_ = Tcl_GetEncoding(nullptr, "utf-8");
  main_thread_ = Tcl_GetCurrentThread();
  open_ = true;
  try {
    create_command("ferrith::main_window_destroyed", [](const std::vector<std::string>& args) {
      // <Destroy> on "." fires for every child too: only "." itself ends posting.
      if (args.size() > 1 && args[1] == ".") alive_.store(false);
      return command_result{};
    });
    call({"bind", ".", "<Destroy>", list({"ferrith::main_window_destroyed", "%W"})});
    // Raised only after main_thread_ is set, since post uses that as soon as it sees the flag; the
    // post below would be dropped without it.
    alive_.store(true);
    // Tcl makes its queue lock lazily: take it first on this thread, before any
    // other thread posts.
    post([] {});
  } catch (...) {
    // A constructor that throws gets no destructor call, so the session is closed by hand.
    close();
    throw;
  }
}

session::~session() { close(); }

void session::close() {
  // Makes a second close harmless.
  if (!open_) return;
  open_ = false;
  alive_.store(false);
  // A thread may have passed the check in post just before alive_ fell and still queue its task.
  // Joining the search threads first means the sweep below catches those late events too.
  join_search_threads();
  Tcl_DeleteEvents(free_task_event, nullptr);
  Tcl_Interp* interp = interp_;
  // Cleared before the delete, so a call made from a handler during teardown throws instead of
  // using a dying interpreter.
  interp_ = nullptr;
  if (!Tcl_InterpDeleted(interp)) Tcl_DeleteInterp(interp);
  // Released last, because commands run while the interpreter is being deleted may still convert
  // text.
  if (utf8_ != nullptr) Tcl_FreeEncoding(utf8_);
  utf8_ = nullptr;
}

}  // namespace ferrith::tk
