// check_load_average written on <qcplugin/qcplugin.hpp>: judges the 1, 5 and
// 15 minute load averages against warning and critical ranges.
#include <cmath>
#include <cstdlib>

#include <qcplugin/qcplugin.hpp>

// The same command line as the C plugin's, so that both print the same.
// Repeatable range options take "15,10,5" as three ranges.
constexpr auto command_line = qc::CommandLine{"check_load_average", QCPLUGIN_VERSION,
	qc::Option::range("warning", 'w').repeatable().help("WARNING when an average lies outside its range").argument("RANGE[,RANGE,RANGE]"),
	qc::Option::range("critical", 'c').repeatable().help("CRITICAL when an average lies outside its range").argument("RANGE[,RANGE,RANGE]"),
	qc::Option::text("file", 'f').default_text("/proc/loadavg").help("read the averages from PATH").argument("PATH")}
	.description("Judges the 1, 5 and 15 minute load averages: one range applies to all, three to each in turn.").default_timeout();

// The range of option `name` for average `i`; none when it is not given.
static std::optional<qc::Range> range_for(const qc::Options &options, const char *name, std::size_t i) {
	const std::vector<qc::Range> ranges = options.ranges(name);
	if (ranges.size() == 2 || ranges.size() > 3) {
		qc::exit_unknown(qc::format("--%s: %zu ranges given; one or three are needed (see --help)", name, ranges.size()));
	}
	return ranges.empty() ? std::nullopt : std::optional{ranges[ranges.size() == 3 ? i : 0]};
}

int main(int argc, char **argv) {
	return qc::run([&] {
		constexpr const char *names[3][2] = {{"load1", "1 minute"}, {"load5", "5 minutes"}, {"load15", "15 minutes"}};
		const qc::Options options = qc::Options::parse(command_line, argc, argv);
		const std::string path{*options.text("file")};
		qc::timeout_stage("reading " + path);
		const std::string text = qc::read_file(path).value_or_exit("cannot read " + path);
		qc::Check check;
		double load[3]{};
		const char *at = text.c_str();
		char *end = nullptr;
		// "0.52 0.58 0.59 1/1234 5678": each average ends in a blank or the line's end.
		for (std::size_t i = 0; i < 3; ++i, at = end) {
			load[i] = std::strtod(at, &end);
			if (end == at || (*end != ' ' && *end != '\n' && *end != '\0') || !std::isfinite(load[i]) || load[i] < 0) {
				qc::exit_unknown(path + " holds no load averages");
			}
			qc::Record record{names[i][0], load[i]};
			qc::Subcheck average{qc::format("%s: %.2f", names[i][1], load[i])};
			average.state(record.min(0).apply({range_for(options, "warning", i), range_for(options, "critical", i)}));
			check.add(average.add(record));
		}
		check.summary(qc::format("load average: %.2f, %.2f, %.2f", load[0], load[1], load[2])).exit();
	});
}
