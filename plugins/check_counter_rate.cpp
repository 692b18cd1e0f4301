// check_counter_rate: the received and transmitted bytes per second of
// network interfaces, from the counters in /proc/net/dev and the counters
// that the previous run kept in state retention.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <getopt.h>
#include <optional>
#include <string>
#include <vector>

#include <qcplugin/output.h>
#include <qcplugin/strict_range.h>
#include <qcplugin/utils_base.h>
#include <qcplugin/version.h>

#include "interface_counters.h"

namespace {

constexpr const char *program = "check_counter_rate";
// Version of the layout of the stored line: "NAME=RX:TX;" per interface.
constexpr int data_version = 1;

using counters::Sample;

struct Options {
	std::string path = "/proc/net/dev";
	std::vector<std::string> interfaces;
	std::optional<qc_range> warning;
	std::optional<qc_range> critical;
};

[[noreturn]] void unknown(const std::string &reason) { die(STATE_UNKNOWN, "UNKNOWN - %s\n", reason.c_str()); }

void print_usage() {
	std::printf("Usage: %s [--interface NAME]... [-w RANGE] [-c RANGE] [--file PATH]\n"
		    "\n"
		    "Reports the bytes per second that each network interface received and\n"
		    "sent since the previous run, whose counters it keeps between runs. The\n"
		    "first run, or one after a counter went backwards, stores the counters and\n"
		    "reports OK; rates start with the next run.\n"
		    "\n"
		    "  -i, --interface NAME   check NAME (repeatable; default: every interface)\n"
		    "  -w, --warning RANGE    warn when a rate in bytes per second lies outside RANGE\n"
		    "  -c, --critical RANGE   critical when a rate lies outside RANGE\n"
		    "  -f, --file PATH        read PATH instead of /proc/net/dev\n"
		    "  -h, --help             print this help and exit\n"
		    "  -V, --version          print the version and exit\n",
		    program);
}

qc_range range_option(const char *option, const char *text) {
	qc_range range{};
	if (qc_parse_range_strict(text, &range) != QC_RANGE_OK) {
		unknown(std::string("invalid range for ") + option + ": '" + text + "'");
	}
	return range;
}

Options parse_options(int argc, char **argv) {
	static const option long_options[] = {
		{"interface", required_argument, nullptr, 'i'}, {"warning", required_argument, nullptr, 'w'},
		{"critical", required_argument, nullptr, 'c'},  {"file", required_argument, nullptr, 'f'},
		{"help", no_argument, nullptr, 'h'},            {"version", no_argument, nullptr, 'V'},
		{nullptr, 0, nullptr, 0},
	};
	Options options;
	opterr = 0;
	for (int option; (option = getopt_long(argc, argv, "i:w:c:f:hV", long_options, nullptr)) != -1;) {
		switch (option) {
		case 'i':
			options.interfaces.emplace_back(optarg);
			break;
		case 'w':
			options.warning = range_option("-w", optarg);
			break;
		case 'c':
			options.critical = range_option("-c", optarg);
			break;
		case 'f':
			options.path = optarg;
			break;
		case 'h':
			print_usage();
			vx_cleanup();
			std::exit(STATE_OK);
		case 'V':
			std::printf("%s (qcplugin) %s\n", program, QCPLUGIN_VERSION);
			vx_cleanup();
			std::exit(STATE_OK);
		default:
			unknown(std::string("unknown option or missing argument: '") + argv[optind - 1] + "' (see --help)");
		}
	}
	if (optind < argc) {
		unknown(std::string("unexpected argument: '") + argv[optind] + "' (see --help)");
	}
	return options;
}

Sample read_counters(const std::string &path) {
	std::FILE *file = std::fopen(path.c_str(), "r");
	if (file == nullptr) {
		unknown("cannot read " + path + ": " + std::strerror(errno));
	}
	std::string text;
	char chunk[4096];
	for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
		text.append(chunk, got);
	}
	std::fclose(file);
	std::string error;
	std::optional<Sample> sample = counters::parse_net_dev(text, error);
	if (!sample) {
		unknown(path + " " + error);
	}
	return *sample;
}

qc_perfdata_value bytes_per_second(std::uint64_t now, std::uint64_t before, std::time_t elapsed) {
	qc_perfdata_value value{};
	value.type = PD_TYPE_INT;
	value.pd_int = static_cast<long long>((now - before) / static_cast<std::uint64_t>(elapsed));
	return value;
}

// The texts that the check points to; they must outlive it. Reserved up
// front, so that no text moves once a subcheck points to it.
struct Texts {
	explicit Texts(std::size_t interfaces) {
		outputs.reserve(interfaces);
		labels.reserve(2 * interfaces);
	}
	const char *output(std::string text) { return outputs.emplace_back(std::move(text)).c_str(); }
	const char *label(std::string text) { return labels.emplace_back(std::move(text)).c_str(); }

	std::vector<std::string> outputs;
	std::vector<std::string> labels;
};

// Judges rates against the thresholds and describes them as records.
struct Judge {
	const Options &options;
	qc_thresholds limits;

	qc_state_enum state_of(qc_perfdata_value rate) const {
		return static_cast<qc_state_enum>(get_status2(rate, &limits));
	}

	qc_perfdata record(const char *label, qc_perfdata_value rate) const {
		qc_perfdata record = perfdata_init();
		record.label = label;
		record.uom = "B";
		record.value = rate;
		record.warn_present = options.warning.has_value();
		record.warn = options.warning.value_or(qc_range{});
		record.crit_present = options.critical.has_value();
		record.crit = options.critical.value_or(qc_range{});
		record.min_present = true;
		record.min = qc_set_pd_value_int(perfdata_init(), 0).value;
		return record;
	}
};

// The subcheck of one interface: UNKNOWN when the file lacks it, OK without
// a usable earlier sample (none, no time passed, or a counter went
// backwards: a reboot or a wrap), else its rates judged.
qc_subcheck interface_subcheck(const std::string &name, const Sample &now, const Sample &before, std::time_t elapsed,
			       const Judge &judge, Texts &texts) {
	qc_subcheck subcheck = qc_subcheck_init();
	auto current = now.find(name);
	auto previous = before.find(name);
	if (current == now.end()) {
		subcheck.output = texts.output(name + ": no such interface in " + judge.options.path);
		return qc_set_subcheck_state(subcheck, STATE_UNKNOWN);
	}
	if (previous == before.end() || elapsed <= 0 || current->second.received < previous->second.received ||
	    current->second.transmitted < previous->second.transmitted) {
		subcheck.output = texts.output(name + ": counters stored; rates start with the next run");
		return qc_set_subcheck_state(subcheck, STATE_OK);
	}
	qc_perfdata_value received = bytes_per_second(current->second.received, previous->second.received, elapsed);
	qc_perfdata_value transmitted = bytes_per_second(current->second.transmitted, previous->second.transmitted, elapsed);
	subcheck.output = texts.output(name + ": received " + std::to_string(received.pd_int) + " B/s, sent " +
				       std::to_string(transmitted.pd_int) + " B/s");
	subcheck = qc_set_subcheck_state(subcheck, max_state_alt(judge.state_of(received), judge.state_of(transmitted)));
	qc_add_perfdata_to_subcheck(&subcheck, judge.record(texts.label(name + "_rx"), received));
	qc_add_perfdata_to_subcheck(&subcheck, judge.record(texts.label(name + "_tx"), transmitted));
	return subcheck;
}

int run(int argc, char **argv) {
	vx_init(program, argc, argv);
	Options options = parse_options(argc, argv);
	Sample now = read_counters(options.path);
	std::time_t now_time = std::time(nullptr);

	vx_enable_state(nullptr, data_version);
	Sample before;
	std::time_t before_time = 0;
	if (state_data *stored = vx_state_read(); stored != nullptr) {
		before = counters::decode(static_cast<const char *>(stored->data));
		before_time = stored->time;
	}
	std::vector<std::string> names = options.interfaces;
	if (names.empty()) {
		for (const auto &entry : now) {
			names.push_back(entry.first);
		}
	}

	qc_range warning = options.warning.value_or(qc_range{});
	qc_range critical = options.critical.value_or(qc_range{});
	Judge judge{options, {options.warning ? &warning : nullptr, options.critical ? &critical : nullptr}};
	Texts texts(names.size());
	qc_check check = qc_check_init();
	for (const std::string &name : names) {
		qc_add_subcheck_to_check(&check, interface_subcheck(name, now, before, now_time - before_time, judge, texts));
	}
	vx_state_write_string(now_time, counters::encode(now).c_str());
	vx_cleanup();
	qc_exit(check);
}

} // namespace

int main(int argc, char **argv) {
	try {
		return run(argc, argv);
	} catch (const std::exception &failure) {
		die(STATE_UNKNOWN, "UNKNOWN - %s\n", failure.what());
	}
}
