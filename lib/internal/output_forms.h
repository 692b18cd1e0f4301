// The machine-readable forms of a check beside the text layouts, and the
// choice among them that qc_exit reads from the environment.
#ifndef QCPLUGIN_INTERNAL_OUTPUT_FORMS_H
#define QCPLUGIN_INTERNAL_OUTPUT_FORMS_H

#include <qcplugin/output.h>
#include "text_buffer.h"

namespace qc {

enum class OutputForm { text, json, openmetrics };

// QC_OUTPUT_FORMAT: "json" and "openmetrics" choose those forms; unset,
// "text" and any other value the check's own layout.
OutputForm output_form_from_environment();

// Ends the process with "Invalid format" for a layout outside the three:
// every form refuses the tree that the text layouts refuse.
void require_known_format(qc_output_format format);

// Append qc_output_json's and qc_output_openmetrics's texts of `check`.
void render_json(TextBuffer &out, const qc_check &check);
void render_openmetrics(TextBuffer &out, const qc_check &check);

} // namespace qc

#endif
