#pragma once
// The .doc and .ppt branches of the per-file search, driven through a given
// automation context (readers.h's search_doc and search_ppt use the platform's).
// Both obey the branch_fn contract of search_job.h: they return the path on a
// hit, one of their own complete error texts, or nothing, and throw only when
// forming an error text itself fails. They run on any worker thread, several at
// once; whatever the outcome, a document the run opened is closed without
// saving and an instance the program started is quit by the last run using it.

#include "../../search_job.h"
#include "office_run.h"

namespace ferrith::readers {

search_job_result search_doc(const search_request& request, const automation::automation_context& context);
search_job_result search_ppt(const search_request& request, const automation::automation_context& context);

}  // namespace ferrith::readers
