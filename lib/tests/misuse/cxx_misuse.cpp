// Misuses of the C++ interface that must not compile, one case per
// MISUSE_<case> macro. With SOUND defined each case holds the same code in
// its sound form instead, which must compile, so that a case cannot fail to
// compile for another reason.
#include <optional>
#include <string>
#include <string_view>

#include <qcplugin/qcplugin.hpp>

#if defined(SOUND)
#define MISUSE 0
#else
#define MISUSE 1
#endif

namespace {
constexpr qc::CommandLine command_line = qc::CommandLine{"check_misuse", "1", qc::Option::text("file", 'f')};
} // namespace

int main(int argc, char **argv) {
	int used = 0;
#if defined(MISUSE_log_tail_through_result) // a line of a tail that is gone at the ';'
#if MISUSE
	const std::optional<qc::LogLine> line = qc::LogTail::open("/var/log/app.log")->next();
#else
	qc::Parsed<qc::LogTail> tail = qc::LogTail::open("/var/log/app.log");
	const std::optional<qc::LogLine> line = tail->next();
#endif
	used = line ? 1 : 0;
#elif defined(MISUSE_log_tail_temporary)
#if MISUSE
	const std::optional<qc::LogLine> line = qc::LogTail::open("/var/log/app.log").value().next();
#else
	qc::LogTail tail = qc::LogTail::open("/var/log/app.log").value();
	const std::optional<qc::LogLine> line = tail.next();
#endif
	used = line ? 1 : 0;
#elif defined(MISUSE_options_text_temporary) // freed when the value came from --extra-opts
#if MISUSE
	const std::string_view file = *qc::Options::parse(command_line, argc, argv).text("file");
#else
	const qc::Options options = qc::Options::parse(command_line, argc, argv);
	const std::string_view file = *options.text("file");
#endif
	used = static_cast<int>(file.size());
#elif defined(MISUSE_options_texts_temporary)
#if MISUSE
	const auto files = qc::Options::parse(command_line, argc, argv).texts("file");
#else
	const qc::Options options = qc::Options::parse(command_line, argc, argv);
	const auto files = options.texts("file");
#endif
	used = static_cast<int>(files.size());
#elif defined(MISUSE_command_line_temporary) // the parsed options keep pointing into it
#if MISUSE
	const qc::Options options = qc::Options::parse(qc::CommandLine{"check_misuse", "1"}, argc, argv);
#else
	static constexpr qc::CommandLine bare{"check_misuse", "1"};
	const qc::Options options = qc::Options::parse(bare, argc, argv);
#endif
	used = static_cast<int>(options.count("verbose"));
#elif defined(MISUSE_record_c_temporary) // the C record borrows the label of a gone record
#if MISUSE
	const qc_perfdata record = qc::Record{"used", 5}.c();
#else
	const qc::Record kept{"used", 5};
	const qc_perfdata record = kept.c();
#endif
	used = record.label[0];
#elif defined(MISUSE_parsed_dropped)
#if MISUSE
	qc::Range::parse("10");
#else
	used = qc::Range::parse("10") ? 1 : 0;
#endif
#elif defined(MISUSE_apply_dropped)
	qc::Record record{"used", 5};
#if MISUSE
	record.apply({qc::Range::at_most(1), std::nullopt});
#else
	used = qc::exit_status(record.apply({qc::Range::at_most(1), std::nullopt}));
#endif
#elif defined(MISUSE_render_dropped)
	qc::Check check;
#if MISUSE
	check.render();
#else
	used = static_cast<int>(check.render().size());
#endif
#elif defined(MISUSE_format_dropped)
#if MISUSE
	qc::format("%d", argc);
#else
	used = static_cast<int>(qc::format("%d", argc).size());
#endif
#elif defined(MISUSE_unit_text_dropped)
#if MISUSE
	qc::format_bytes_iec(1536);
#else
	used = static_cast<int>(qc::format_bytes_iec(1536).size());
#endif
#else
#error "no case selected"
#endif
	(void)argc;
	(void)argv;
	return used;
}
