#pragma once
// An open PDF document and the characters of its pages, read with MuPDF.
//
// Failure contract: every failure throws std::runtime_error whose what() is the
// reader's own message (or one of ours for a document that needs a password), so
// the per-file search can quote it. std::bad_alloc may also leave.
// Thread: one object belongs to one thread at a time; objects on different threads
// share nothing (each has a MuPDF context of its own), so they run in parallel.

#include <memory>
#include <string>
#include <vector>

#include "pdf_layout.h"

namespace ferrith::readers {

class pdf_glyph_reader {
 public:
  // Opens the document at `path`, trying the empty password when it is encrypted,
  // and reads its page tree. Throws when the file is no PDF, is damaged beyond
  // repair, cannot be opened, names a folder, needs another password, or its page
  // tree cannot be read.
  explicit pdf_glyph_reader(const std::string& path);
  ~pdf_glyph_reader();
  pdf_glyph_reader(const pdf_glyph_reader&) = delete;
  pdf_glyph_reader& operator=(const pdf_glyph_reader&) = delete;

  int page_count() const;

  // The glyphs that the content of page `index` (0-based) draws, forms included,
  // annotations not, in drawing order. Throws when the page cannot be read.
  std::vector<pdf_char> page_characters(int index);

  struct session;

 private:
  std::unique_ptr<session> session_;
};

// The message of the failure for a document that needs a password other than the
// empty one (the reader itself would open it and show empty pages).
inline constexpr const char* pdf_password_message = "the document is encrypted with a password";

}  // namespace ferrith::readers
