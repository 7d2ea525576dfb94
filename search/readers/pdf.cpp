#include "pdf_glyphs.h"
#include "pdf_layout.h"
#include "readers.h"

namespace ferrith::readers {

// Pages are read one at a time, in order, and reading stops at the first page
// that holds the words. The reader closes the document on every way out.
search_job_result search_pdf(const search_request& request) {
  pdf_glyph_reader document(request.file_path);
  const int pages = document.page_count();
  for (int index = 0; index < pages; ++index) {
    if (search_unit(request, pdf_page_text(document.page_characters(index)))) return request.file_path;
  }
  return std::nullopt;
}

}  // namespace ferrith::readers
