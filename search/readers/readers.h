#pragma once
// Every branch of the per-file search, one per kind of file. The frame binds
// them to suffixes in search_job.cpp; each obeys the branch_fn contract there.

#include "../search_job.h"

namespace ferrith::readers {

search_job_result search_text_file(const search_request& request);     // .txt .html .csv
search_job_result search_docx(const search_request& request);          // .docx
search_job_result search_xlsx(const search_request& request);          // .xlsx
search_job_result search_xls(const search_request& request);           // .xls
search_job_result search_pptx(const search_request& request);          // .pptx
search_job_result search_pdf(const search_request& request);           // .pdf
search_job_result search_doc(const search_request& request);           // .doc
search_job_result search_ppt(const search_request& request);           // .ppt

}  // namespace ferrith::readers
