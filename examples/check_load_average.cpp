// check_load_average written on <qcplugin/qcplugin.hpp>: judges the 1, 5 and
// 15 minute load averages against warning and critical ranges.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <qcplugin/qcplugin.hpp>
#include <qcplugin/version.h>

namespace {

using Averages = std::array<double, 3>;
using Ranges = std::array<std::optional<qc::Range>, 3>;

constexpr std::array labels{"load1", "load5", "load15"};
constexpr std::array periods{"1 minute", "5 minutes", "15 minutes"};

const qc_option table[] = {
	{.name = "warning", .letter = 'w', .kind = QC_OPTION_TEXT, .help = "warn when an average lies outside its range", .argument = "RANGES"},
	{.name = "critical", .letter = 'c', .kind = QC_OPTION_TEXT, .help = "critical when an average lies outside its range", .argument = "RANGES"},
	{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .default_text = "/proc/loadavg", .help = "read PATH instead of /proc/loadavg", .argument = "PATH"},
	{},
};
const qc_command_line command_line{
	.name = "check_load_average_cxx",
	.version = QCPLUGIN_VERSION,
	.description = "Judges the 1, 5 and 15 minute load averages. RANGES is one range for all three\n"
		       "averages, or three separated by commas for each in turn.",
	.options = table};

// One range for the three averages, or three separated by commas.
Ranges read_ranges(const qc::Options &options, const char *name) {
	Ranges ranges;
	const std::optional<std::string_view> text = options.text(name);
	if (!text) {
		return ranges;
	}
	const auto commas = std::count(text->begin(), text->end(), ',');
	if (commas != 0 && commas != 2) {
		qc::exit_unknown(qc::format("--%s needs one range or three separated by commas: '%.*s'", name,
					    static_cast<int>(text->size()), text->data()));
	}
	std::string_view rest = *text;
	for (std::optional<qc::Range> &range : ranges) {
		const std::string_view part = commas == 0 ? *text : rest.substr(0, rest.find(','));
		rest.remove_prefix(std::min(rest.size(), part.size() + 1));
		const qc::Parsed<qc::Range> parsed = qc::Range::parse(part);
		if (!parsed) {
			qc::exit_unknown(qc::format("--%s: '%.*s': %s", name, static_cast<int>(part.size()), part.data(), parsed.error().c_str()));
		}
		range = *parsed;
	}
	return ranges;
}

// "0.52 0.58 0.59 1/1234 5678": three finite, non-negative averages, each
// ending in a blank or the line's end.
bool parse_load_averages(const char *at, double *averages) {
	for (int i = 0; i < 3; ++i) {
		char *end = nullptr;
		averages[i] = std::strtod(at, &end);
		if (end == at || (*end != ' ' && *end != '\n' && *end != '\0') || !std::isfinite(averages[i]) || averages[i] < 0) {
			return false;
		}
		at = end;
	}
	return true;
}

// The three averages from the first line of `path`.
Averages read_averages(const std::string &path) {
	std::FILE *file = std::fopen(path.c_str(), "r");
	if (file == nullptr) {
		qc::exit_unknown(qc::format("cannot read %s: %s", path.c_str(), std::strerror(errno)));
	}
	std::array<char, 256> line{};
	const bool read = std::fgets(line.data(), line.size(), file) != nullptr;
	std::fclose(file);
	Averages averages{};
	if (!read || !parse_load_averages(line.data(), averages.data())) {
		qc::exit_unknown(path + " holds no load averages");
	}
	return averages;
}

} // namespace

int main(int argc, char **argv) {
	return qc::run([&] {
		const qc::Options options = qc::Options::parse(command_line, argc, argv);
		const Ranges warning = read_ranges(options, "warning");
		const Ranges critical = read_ranges(options, "critical");
		const Averages averages = read_averages(std::string(*options.text("file")));

		qc::Check check;
		check.summary(qc::format("load average: %.2f, %.2f, %.2f", averages[0], averages[1], averages[2]));
		for (std::size_t i = 0; i < averages.size(); ++i) {
			qc::Record record{labels[i], averages[i]};
			qc::Subcheck average{qc::format("%s: %.2f", periods[i], averages[i])};
			average.state(record.min(0).apply({warning[i], critical[i]})).add(record);
			check.add(average);
		}
		check.exit();
	});
}
