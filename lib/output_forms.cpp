// Which form qc_exit writes a check in.
#include <cstdlib>
#include <cstring>

#include "internal/fatal.h"
#include "internal/output_forms.h"

namespace qc {

// The match is exact and case-sensitive. An unset, empty or unknown value, "JSON" among them,
// quietly gives text.
OutputForm output_form_from_environment() {
	const char *value = std::getenv("QC_OUTPUT_FORMAT");
	if (value == nullptr) {
		return OutputForm::text;
	}
	if (std::strcmp(value, "json") == 0) {
		return OutputForm::json;
	}
	if (std::strcmp(value, "openmetrics") == 0) {
		return OutputForm::openmetrics;
	}
	return OutputForm::text;
}

// A format outside these three ends the plugin, unlike an unknown environment value above, which
// falls back to text.
void require_known_format(qc_output_format format) {
	if (format != CLASSIC_FORMAT && format != ICINGA2_FORMAT && format != SUMMARY_ONLY) {
		QC_FATAL(invalid_format);
	}
}

} // namespace qc
