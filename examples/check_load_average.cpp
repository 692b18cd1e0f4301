// check_load_average written on <qcplugin/qcplugin.hpp>: judges the 1, 5 and
// 15 minute load averages against warning and critical ranges.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <qcplugin/qcplugin.hpp>
#include <qcplugin/version.h>

namespace {

// Repeatable range options take "15,10,5" as three ranges.
const qc_option table[] = {
	{.name = "warning", .letter = 'w', .kind = QC_OPTION_RANGE, .repeatable = true,
	 .help = "WARNING when an average lies outside its range", .argument = "RANGE[,RANGE,RANGE]"},
	{.name = "critical", .letter = 'c', .kind = QC_OPTION_RANGE, .repeatable = true,
	 .help = "CRITICAL when an average lies outside its range", .argument = "RANGE[,RANGE,RANGE]"},
	{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .default_text = "/proc/loadavg",
	 .help = "read the averages from PATH", .argument = "PATH"},
	{},
};

// The same command line as the C plugin's, so that both print the same.
const qc_command_line command_line{
	.name = "check_load_average", .version = QCPLUGIN_VERSION,
	.description = "Judges the 1, 5 and 15 minute load averages: one range applies to all, three to each in turn.",
	.options = table, .standard = QC_OPTIONS_TIMEOUT,
};

// The range of option `name` for average `i`; none when it is not given.
std::optional<qc::Range> range_for(const qc::Options &options, const char *name, std::size_t i) {
	const auto values = options.values(name);
	if (values.size() == 2 || values.size() > 3) {
		qc::exit_unknown(qc::format("--%s: %zu ranges given; one or three are needed (see --help)", name, values.size()));
	}
	return values.empty() ? std::nullopt : std::optional{qc::Range{values[values.size() == 3 ? i : 0].range}};
}

} // namespace

int main(int argc, char **argv) {
	return qc::run([&] {
		constexpr std::array<std::array<const char *, 2>, 3> names{{{"load1", "1 minute"}, {"load5", "5 minutes"}, {"load15", "15 minutes"}}};
		const qc::Options options = qc::Options::parse(command_line, argc, argv);
		const std::string path{*options.text("file")};
		qc::timeout_stage("reading " + path);
		std::FILE *file = std::fopen(path.c_str(), "r");
		if (file == nullptr) {
			qc::exit_unknown("cannot read " + path + ": " + std::strerror(errno));
		}
		std::array<char, 256> line{};
		const char *at = std::fgets(line.data(), line.size(), file) != nullptr ? line.data() : "";
		std::fclose(file);

		qc::Check check;
		std::array<double, 3> load{};
		for (std::size_t i = 0; i < load.size(); ++i) {
			// "0.52 0.58 0.59 1/1234 5678": each average ends in a blank or the line's end.
			char *end = nullptr;
			load[i] = std::strtod(at, &end);
			if (end == at || (*end != ' ' && *end != '\n' && *end != '\0') || !std::isfinite(load[i]) || load[i] < 0) {
				qc::exit_unknown(path + " holds no load averages");
			}
			at = end;
			qc::Record record{names[i][0], load[i]};
			qc::Subcheck average{qc::format("%s: %.2f", names[i][1], load[i])};
			average.state(record.min(0).apply({range_for(options, "warning", i), range_for(options, "critical", i)}));
			check.add(average.add(record));
		}
		check.summary(qc::format("load average: %.2f, %.2f, %.2f", load[0], load[1], load[2]));
		check.exit();
	});
}
