#include "pdf_glyphs.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <unordered_map>

#include "../regular_file.h"
#include "../unicode.h"

// MuPDF reports failures with setjmp/longjmp (fz_try, fz_throw). The functions
// that hold an fz_try frame, and every callback MuPDF calls, are written C-style:
// no object with a destructor lives in their frames, and nothing C++ throws
// through them. C++ work inside a callback goes through the noexcept helpers of
// page_state, which report a failure as false; the callback then fz_throws.

namespace ferrith::readers {

struct pdf_glyph_reader::session {
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  // Each page's entry in its parent's /Kids (a reference, kept), in page order.
  std::vector<pdf_obj*> pages;
  // Which objects the page tree has reached, by object number.
  std::vector<bool> reached;

  bool add_page(pdf_obj* kid) noexcept {
    try {
      pages.push_back(kid);
      return true;
    } catch (...) {
      return false;
    }
  }

  ~session();
};

namespace {

// A message of MuPDF's is at most this long (its own buffer's size).
constexpr std::size_t message_size = 256;

// Each file gets a store this large: a search reads every page once, so little
// is reused, and many files are open at a time.
constexpr std::size_t store_size = 64u << 20;

// A code that a text-showing operator asked for, waiting for the device to
// receive its glyph. Fonts are compared by address only.
struct queued_glyph {
  fz_font* font;
  int gid;
  unsigned code;
};

// How far ahead a device glyph is sought among the queued codes. The queue and
// the device see the same glyphs in the same order, so a match is at the front;
// the window only bounds the work when the two fall out of step.
constexpr std::size_t match_window = 64;

using tf_op = void (*)(fz_context*, pdf_processor*, const char*, pdf_font_desc*, float);
using string_op = void (*)(fz_context*, pdf_processor*, char*, size_t);
using dquote_op = void (*)(fz_context*, pdf_processor*, float, float, char*, size_t);
using array_op = void (*)(fz_context*, pdf_processor*, pdf_obj*);
using plain_op = void (*)(fz_context*, pdf_processor*);
using form_op = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);

// Everything one page's run needs. Lives in a C++ frame outside every fz_try;
// MuPDF's callbacks reach it through the context's user pointer.
struct page_state {
  std::vector<pdf_char> chars;

  // The run processor's own operators, called after ours have looked.
  tf_op run_Tf = nullptr;
  string_op run_Tj = nullptr;
  string_op run_squote = nullptr;
  dquote_op run_dquote = nullptr;
  array_op run_TJ = nullptr;
  plain_op run_q = nullptr;
  plain_op run_Q = nullptr;
  form_op run_Do_form = nullptr;

  // The current font is the last entry; a form or a q pushes a copy. Entries
  // below `stack_floor` belong to enclosing forms and are not popped by Q.
  std::vector<pdf_font_desc*> font_stack{nullptr};
  std::size_t stack_floor = 1;
  // Every font seen, keyed by its glyph font, each holding a reference until the
  // page ends (so no address is reused while the page runs).
  std::unordered_map<fz_font*, pdf_font_desc*> fonts;
  std::deque<queued_glyph> queue;

  // The text object seen last, kept referenced: render modes that fill and
  // stroke hand the same object to two callbacks, and it is counted once.
  const fz_text* last_text = nullptr;

  pdf_font_desc* current_font() const { return font_stack.back(); }

  bool push_font() noexcept {
    try {
      font_stack.push_back(font_stack.back());
      return true;
    } catch (...) {
      return false;
    }
  }

  bool remember_font(fz_context* ctx, pdf_font_desc* font) noexcept {
    try {
      if (font != nullptr && font->font != nullptr && fonts.find(font->font) == fonts.end())
        fonts.emplace(font->font, pdf_keep_font(ctx, font));
      font_stack.back() = font;
      return true;
    } catch (...) {
      return false;
    }
  }

  bool enqueue(queued_glyph glyph) noexcept {
    try {
      queue.push_back(glyph);
      return true;
    } catch (...) {
      return false;
    }
  }

  // The code of the device's glyph, taken off the queue with every code queued
  // before it; `fallback` when no queued code matches.
  unsigned take_code(fz_font* font, int gid, unsigned fallback) noexcept {
    const std::size_t limit = std::min(queue.size(), match_window);
    for (std::size_t k = 0; k < limit; ++k) {
      if (queue[k].font == font && queue[k].gid == gid) {
        const unsigned code = queue[k].code;
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(k + 1));
        return code;
      }
    }
    return fallback;
  }

  double descent_of(fz_font* font) const noexcept {
    const auto found = fonts.find(font);
    return found == fonts.end() ? 0.0 : found->second->descent / 1000.0;
  }

  // Adds a glyph's character; `ucs` is its first character, U+FFFD when the
  // document tells none.
  bool add_char(int ucs, unsigned code, const fz_rect& box, bool upright) noexcept {
    try {
      pdf_char c;
      if (ucs == 0xFFFD) {
        c.text = "(cid:" + std::to_string(code) + ")";
      } else {
        append_utf8(c.text, static_cast<char32_t>(ucs));
      }
      c.left = box.x0;
      c.right = box.x1;
      c.top = box.y0;
      c.bottom = box.y1;
      c.upright = upright;
      chars.push_back(std::move(c));
      return true;
    } catch (...) {
      return false;
    }
  }

  // Appends a further character of the glyph added last.
  bool extend_char(int ucs) noexcept {
    try {
      if (!chars.empty() && ucs != 0xFFFD) append_utf8(chars.back().text, static_cast<char32_t>(ucs));
      return true;
    } catch (...) {
      return false;
    }
  }

  void release(fz_context* ctx) noexcept {
    for (auto& entry : fonts) pdf_drop_font(ctx, entry.second);
    fonts.clear();
    fz_drop_text(ctx, last_text);
    last_text = nullptr;
  }
};

page_state* state_of(fz_context* ctx) { return static_cast<page_state*>(fz_user_context(ctx)); }

[[noreturn]] void throw_out_of_memory(fz_context* ctx) { fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory"); }

// A character value the text may hold: a Unicode scalar value, else U+FFFD.
int checked_ucs(int ucs) {
  if (ucs < 0 || ucs > 0x10FFFF || (ucs >= 0xD800 && ucs <= 0xDFFF)) return 0xFFFD;
  return ucs;
}

// ---- the device: receives each text object the content draws ----

struct glyph_device {
  fz_device super;
};

void take_text(fz_context* ctx, const fz_text* text, fz_matrix ctm) {
  page_state* st = state_of(ctx);
  if (text == st->last_text) return;
  fz_drop_text(ctx, st->last_text);
  st->last_text = fz_keep_text(ctx, text);

  for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
    const double descent = st->descent_of(span->font);
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      if (item.gid < 0) {
        // The further characters of a glyph that stands for several.
        if (item.ucs >= 0 && !st->extend_char(checked_ucs(item.ucs))) throw_out_of_memory(ctx);
        continue;
      }
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      const fz_matrix m = fz_concat(trm, ctm);
      const float advance = fz_advance_glyph(ctx, span->font, item.gid, span->wmode);
      const fz_rect box = fz_transform_rect(
          fz_make_rect(0, static_cast<float>(descent), advance, static_cast<float>(descent + 1)), m);
      const bool upright = m.a * m.d < 0 && m.b * m.c == 0;
      const int ucs = item.ucs < 0 ? 0xFFFD : checked_ucs(item.ucs);
      const unsigned code = st->take_code(span->font, item.gid, static_cast<unsigned>(item.gid));
      if (!st->add_char(ucs, code, box, upright)) throw_out_of_memory(ctx);
    }
  }
}

void device_fill_text(fz_context* ctx, fz_device*, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
                      float, fz_color_params) {
  take_text(ctx, text, ctm);
}
void device_stroke_text(fz_context* ctx, fz_device*, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                        fz_colorspace*, const float*, float, fz_color_params) {
  take_text(ctx, text, ctm);
}
void device_clip_text(fz_context* ctx, fz_device*, const fz_text* text, fz_matrix ctm, fz_rect) {
  take_text(ctx, text, ctm);
}
void device_clip_stroke_text(fz_context* ctx, fz_device*, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                             fz_rect) {
  take_text(ctx, text, ctm);
}
void device_ignore_text(fz_context* ctx, fz_device*, const fz_text* text, fz_matrix ctm) {
  take_text(ctx, text, ctm);
}

fz_device* new_glyph_device(fz_context* ctx) {
  glyph_device* dev = fz_new_derived_device(ctx, glyph_device);
  dev->super.fill_text = device_fill_text;
  dev->super.stroke_text = device_stroke_text;
  dev->super.clip_text = device_clip_text;
  dev->super.clip_stroke_text = device_clip_stroke_text;
  dev->super.ignore_text = device_ignore_text;
  return &dev->super;
}

// ---- the operators: the character code of each glyph, which the device lacks ----

// Queues the code of every glyph that showing `s` with the current font draws,
// decoded as the run processor decodes it.
void queue_string(fz_context* ctx, const unsigned char* s, std::size_t len) {
  page_state* st = state_of(ctx);
  pdf_font_desc* font = st->current_font();
  if (font == nullptr || font->encoding == nullptr) return;
  unsigned char* at = const_cast<unsigned char*>(s);
  unsigned char* end = at + len;
  while (at < end) {
    unsigned code = 0;
    const int used = pdf_decode_cmap(font->encoding, at, end, &code);
    at += used > 0 ? used : 1;
    const int cid = pdf_lookup_cmap(font->encoding, code);
    if (cid < 0) continue;  // the run processor draws nothing for it
    const int gid = pdf_font_cid_to_gid(ctx, font, cid);
    if (!st->enqueue({font->font, gid, code})) throw_out_of_memory(ctx);
  }
}

void op_Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size) {
  page_state* st = state_of(ctx);
  if (!st->remember_font(ctx, font)) throw_out_of_memory(ctx);
  st->run_Tf(ctx, proc, name, font, size);
}

void op_Tj(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  queue_string(ctx, reinterpret_cast<unsigned char*>(str), len);
  state_of(ctx)->run_Tj(ctx, proc, str, len);
}

void op_squote(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  queue_string(ctx, reinterpret_cast<unsigned char*>(str), len);
  state_of(ctx)->run_squote(ctx, proc, str, len);
}

void op_dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len) {
  queue_string(ctx, reinterpret_cast<unsigned char*>(str), len);
  state_of(ctx)->run_dquote(ctx, proc, aw, ac, str, len);
}

void op_TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
  const int n = pdf_array_len(ctx, array);
  for (int i = 0; i < n; ++i) {
    pdf_obj* item = pdf_array_get(ctx, array, i);
    if (pdf_is_string(ctx, item))
      queue_string(ctx, reinterpret_cast<unsigned char*>(pdf_to_str_buf(ctx, item)), pdf_to_str_len(ctx, item));
  }
  state_of(ctx)->run_TJ(ctx, proc, array);
}

void op_q(fz_context* ctx, pdf_processor* proc) {
  if (!state_of(ctx)->push_font()) throw_out_of_memory(ctx);
  state_of(ctx)->run_q(ctx, proc);
}

void op_Q(fz_context* ctx, pdf_processor* proc) {
  page_state* st = state_of(ctx);
  if (st->font_stack.size() > st->stack_floor) st->font_stack.pop_back();
  st->run_Q(ctx, proc);
}

// A form inherits the font in force where it is drawn and gives it back.
void op_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* resources) {
  page_state* st = state_of(ctx);
  const std::size_t depth = st->font_stack.size();
  const std::size_t floor = st->stack_floor;
  if (!st->push_font()) throw_out_of_memory(ctx);
  st->stack_floor = st->font_stack.size();
  fz_try(ctx) { st->run_Do_form(ctx, proc, name, form, resources); }
  fz_always(ctx) {
    st->font_stack.resize(depth);
    st->stack_floor = floor;
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void wrap_operators(pdf_processor* proc, page_state* st) {
  st->run_Tf = proc->op_Tf;
  st->run_Tj = proc->op_Tj;
  st->run_squote = proc->op_squote;
  st->run_dquote = proc->op_dquote;
  st->run_TJ = proc->op_TJ;
  st->run_q = proc->op_q;
  st->run_Q = proc->op_Q;
  st->run_Do_form = proc->op_Do_form;
  proc->op_Tf = op_Tf;
  proc->op_Tj = op_Tj;
  proc->op_squote = op_squote;
  proc->op_dquote = op_dquote;
  proc->op_TJ = op_TJ;
  proc->op_q = op_q;
  proc->op_Q = op_Q;
  proc->op_Do_form = op_Do_form;
}

void copy_message(fz_context* ctx, char* message) { fz_strlcpy(message, fz_caught_message(ctx), message_size); }

// ---- the C-style frames ----

// Lists the pages under `node` in order, by MuPDF's rules for a page tree: a
// /Pages node holds /Kids, a /Page is a page, anything else is an error. Its own
// listing rather than MuPDF's page map, which trusts /Count (a false one leaves
// entries unset) and keeps a reference to each page it hands out.
// A node reached a second time (a cycle, or a subtree shared) ends the listing.
void list_pages(fz_context* ctx, pdf_glyph_reader::session* s, pdf_obj* kid, int depth) {
  const int number = pdf_is_indirect(ctx, kid) ? pdf_to_num(ctx, kid) : 0;
  if (number > 0) {
    if (static_cast<std::size_t>(number) < s->reached.size() && s->reached[static_cast<std::size_t>(number)])
      fz_throw(ctx, FZ_ERROR_GENERIC, "page tree node reached twice");
    if (static_cast<std::size_t>(number) < s->reached.size()) s->reached[static_cast<std::size_t>(number)] = true;
  }
  if (depth > 256) fz_throw(ctx, FZ_ERROR_GENERIC, "page tree too deep");
  pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
  if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
    if (!s->add_page(pdf_keep_obj(ctx, kid))) {
      pdf_drop_obj(ctx, kid);
      throw_out_of_memory(ctx);
    }
    return;
  }
  if (!pdf_name_eq(ctx, type, PDF_NAME(Pages))) fz_throw(ctx, FZ_ERROR_GENERIC, "non-page object in page tree");
  pdf_obj* kids = pdf_dict_get(ctx, kid, PDF_NAME(Kids));
  for (int i = 0, n = pdf_array_len(ctx, kids); i < n; ++i)
    list_pages(ctx, s, pdf_array_get(ctx, kids, i), depth + 1);
}

bool reached_table(pdf_glyph_reader::session* s, int objects) noexcept {
  try {
    s->reached.assign(static_cast<std::size_t>(objects > 0 ? objects : 0), false);
    return true;
  } catch (...) {
    return false;
  }
}

// Opens `path` and lists its pages; the document (possibly null) is handed back
// for closing either way.
bool open_document(fz_context* ctx, const char* path, pdf_glyph_reader::session* s, char* message) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path);
    if (pdf_needs_password(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", pdf_password_message);
    if (!reached_table(s, pdf_xref_len(ctx, doc))) throw_out_of_memory(ctx);
    list_pages(ctx, s, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"), 0);
  }
  fz_always(ctx) { s->doc = doc; }
  fz_catch(ctx) {
    copy_message(ctx, message);
    return false;
  }
  return true;
}

bool run_page(fz_context* ctx, pdf_document* doc, pdf_obj* kid, page_state* st, char* message) {
  fz_device* dev = nullptr;
  pdf_processor* proc = nullptr;
  fz_var(dev);
  fz_var(proc);
  fz_set_user_context(ctx, st);
  fz_try(ctx) {
    pdf_obj* page = pdf_resolve_indirect(ctx, kid);
    fz_rect mediabox;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, page, &mediabox, &ctm);
    dev = new_glyph_device(ctx);
    proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, nullptr, nullptr);
    wrap_operators(proc, st);
    pdf_process_contents(ctx, proc, doc, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)),
                         pdf_dict_get(ctx, page, PDF_NAME(Contents)), nullptr);
    pdf_close_processor(ctx, proc);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    fz_drop_device(ctx, dev);
    st->release(ctx);
    fz_set_user_context(ctx, nullptr);
  }
  fz_catch(ctx) {
    copy_message(ctx, message);
    return false;
  }
  return true;
}

void close_document(fz_context* ctx, pdf_glyph_reader::session* s) {
  for (pdf_obj* kid : s->pages) pdf_drop_obj(ctx, kid);
  s->pages.clear();
  pdf_drop_document(ctx, s->doc);
}

}  // namespace

pdf_glyph_reader::session::~session() {
  if (ctx == nullptr) return;
  close_document(ctx, this);
  fz_drop_context(ctx);
}

pdf_glyph_reader::pdf_glyph_reader(const std::string& path) : session_(std::make_unique<session>()) {
  refuse_special_file(path);  // MuPDF's own open would wait for a FIFO's writer
  session_->ctx = fz_new_context(nullptr, nullptr, store_size);
  if (session_->ctx == nullptr) throw std::runtime_error("cannot create a PDF reader");
  fz_set_warning_callback(session_->ctx, nullptr, nullptr);
  fz_set_error_callback(session_->ctx, nullptr, nullptr);
  char message[message_size] = "";
  if (!open_document(session_->ctx, path.c_str(), session_.get(), message)) throw std::runtime_error(message);
}

pdf_glyph_reader::~pdf_glyph_reader() = default;

int pdf_glyph_reader::page_count() const { return static_cast<int>(session_->pages.size()); }

std::vector<pdf_char> pdf_glyph_reader::page_characters(int index) {
  page_state state;
  char message[message_size] = "";
  pdf_obj* kid = session_->pages.at(static_cast<std::size_t>(index));
  if (!run_page(session_->ctx, session_->doc, kid, &state, message)) throw std::runtime_error(message);
  return std::move(state.chars);
}

}  // namespace ferrith::readers
