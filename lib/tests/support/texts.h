// Texts the library hands over, taken into std::string and released.
#ifndef QCPLUGIN_TESTS_TEXTS_H
#define QCPLUGIN_TESTS_TEXTS_H

#include <cstdlib>
#include <string>

#include <qcplugin/output.h>

namespace qc::testing {

// The text, released; "(none)" for NULL.
inline std::string taken(char *text) {
	std::string result = text != nullptr ? text : "(none)";
	std::free(text);
	return result;
}

// The check as qc_fmt_output renders it.
inline std::string rendered(const qc_check &check) { return taken(qc_fmt_output(check)); }

} // namespace qc::testing

#endif
