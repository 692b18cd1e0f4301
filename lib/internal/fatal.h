// Ways in which the library ends the process on a condition it cannot
// recover from: always through die with STATE_UNKNOWN, and always with a
// text of the table in fatal_texts.h, named by its entry.
//   QC_FATAL(name)                    a text of form plain or system
//   QC_FATAL_WITH(name, args...)      a text of form args
//   QC_FATAL_AT(name, operation)      a text of form step
//   QC_FATAL_AT(name, operation, args...)  a text of form step_args
// A call that does not fit its entry's form does not compile.
#ifndef QCPLUGIN_INTERNAL_FATAL_H
#define QCPLUGIN_INTERNAL_FATAL_H

#include <cstddef>

#include <qcplugin/context.h>
#include <qcplugin/states.h>

#include "fatal_texts.h"

namespace qc {

enum class FatalArea { base, results };
enum class FatalForm { plain, system, args, step, step_args };

enum class Fatal {
#define QC_FATAL_NAME(name, area, form, text) name,
	QC_FATAL_TEXTS(QC_FATAL_NAME)
#undef QC_FATAL_NAME
};

struct FatalText {
	FatalArea area;
	FatalForm form;
	const char *text;
};

inline constexpr FatalText fatal_texts[] = {
#define QC_FATAL_ENTRY(name, area, form, text) {FatalArea::area, FatalForm::form, text},
	QC_FATAL_TEXTS(QC_FATAL_ENTRY)
#undef QC_FATAL_ENTRY
};

constexpr const FatalText &fatal_text(Fatal which) { return fatal_texts[static_cast<std::size_t>(which)]; }

// The entry's text as die prints it: the catalogue's text for a text of the
// base utilities, the text itself for one of the result tree and
// performance data.
const char *fatal_format(Fatal which);

// Ends with a text of form plain or system.
[[noreturn]] void end_with(Fatal which);

// Prints "FILE - OPERATION #LINE: ", the frame of a failing step.
void print_step_frame(const char *file, const char *operation, int line);

template <Fatal which>
[[noreturn]] void fatal() {
	constexpr FatalForm form = fatal_text(which).form;
	static_assert(form == FatalForm::plain || form == FatalForm::system, "use QC_FATAL_WITH or QC_FATAL_AT");
	end_with(which);
}

template <Fatal which, class... Args>
[[noreturn]] void fatal_with(Args... args) {
	static_assert(fatal_text(which).form == FatalForm::args, "use QC_FATAL or QC_FATAL_AT");
	die(STATE_UNKNOWN, fatal_format(which), args...);
}

template <Fatal which, class... Args>
[[noreturn]] void fatal_at(const char *file, int line, const char *operation, Args... args) {
	constexpr FatalForm form = fatal_text(which).form;
	static_assert(form == (sizeof...(Args) == 0 ? FatalForm::step : FatalForm::step_args),
		      "use QC_FATAL or QC_FATAL_WITH, or give a framed text's arguments");
	print_step_frame(file, operation, line);
	if constexpr (sizeof...(Args) == 0) {
		// Printed through "%s": a catalogue text is data here, never a format.
		die(STATE_UNKNOWN, "%s", fatal_format(which));
	} else {
		die(STATE_UNKNOWN, fatal_format(which), args...);
	}
}

} // namespace qc

#define QC_FATAL(name) ::qc::fatal<::qc::Fatal::name>()
#define QC_FATAL_WITH(name, ...) ::qc::fatal_with<::qc::Fatal::name>(__VA_ARGS__)
// The operation and any arguments: QC_FATAL_AT(name, operation, args...).
#define QC_FATAL_AT(name, ...) ::qc::fatal_at<::qc::Fatal::name>(__FILE_NAME__, __LINE__, __VA_ARGS__)

#endif
