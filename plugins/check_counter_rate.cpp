// check_counter_rate: the received and transmitted bytes per second of
// network interfaces, from the counters in /proc/net/dev and those of the
// previous run, which the library's counter store keeps.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcplugin/counters.h>
#include <qcplugin/options.h>
#include <qcplugin/output.h>
#include <qcplugin/record_thresholds.h>
#include <qcplugin/records.h>
#include <qcplugin/tree_text.h>
#include <qcplugin/utils_base.h>
#include <qcplugin/version.h>

#include "interface_counters.h"

namespace {

// The counters are stored as NAME_rx and NAME_tx. Version 1 kept them in a
// layout of the plugin's own, which now reads as another data version.
constexpr int data_version = 2;

const qc_option options[] = {
	{.name = "interface", .letter = 'i', .kind = QC_OPTION_TEXT, .repeatable = true,
	 .help = "check NAME (repeatable; default: every interface)", .argument = "NAME"},
	{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .default_text = "/proc/net/dev",
	 .help = "read PATH instead of /proc/net/dev", .argument = "PATH"},
	{},
};

const qc_command_line command_line = {
	.name = "check_counter_rate",
	.version = "(qcplugin) " QCPLUGIN_VERSION,
	.description = "Reports the bytes per second that each network interface received and sent since the "
		       "previous run, whose counters it keeps between runs; -w and -c judge these rates. The first "
		       "run, or one after a counter went backwards, stores the counters and reports OK; rates start "
		       "with the next run.",
	.options = options,
	.standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL,
};

counters::Sample read_counters(const char *path) {
	std::FILE *file = std::fopen(path, "r");
	if (file == nullptr) {
		die(STATE_UNKNOWN, "UNKNOWN - cannot read %s: %s\n", path, std::strerror(errno));
	}
	std::string text;
	char chunk[4096];
	for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
		text.append(chunk, got);
	}
	std::fclose(file);
	std::string error;
	std::optional<counters::Sample> sample = counters::parse_net_dev(text, error);
	if (!sample) {
		die(STATE_UNKNOWN, "UNKNOWN - %s %s\n", path, error.c_str());
	}
	return *sample;
}

// A rate in whole bytes per second as a record, judged against the pair.
qc_state_enum add_rate(qc_subcheck &subcheck, const std::string &label, const qc_counter &counter,
		       const qc_thresholds &limits) {
	qc_perfdata record = qc_pd_record(qc_tree_text("%s", label.c_str()),
					  qc_pd_int(static_cast<long long>(counter.increase / counter.elapsed)), "B");
	record.min_present = true;
	record.min = qc_pd_int(0);
	qc_state_enum state = qc_pd_apply_thresholds(&record, &limits);
	qc_add_perfdata_to_subcheck(&subcheck, record);
	return state;
}

// The subcheck of one interface: UNKNOWN when the file lacks it, OK while
// either counter has no rate, else its rates judged.
qc_subcheck interface_subcheck(const std::string &name, const qc_counter *rx, const char *path,
			       const qc_thresholds &limits) {
	qc_subcheck subcheck = qc_subcheck_init();
	if (rx == nullptr) {
		subcheck.output = qc_tree_text("%s: no such interface in %s", name.c_str(), path);
		return qc_set_subcheck_state(subcheck, STATE_UNKNOWN);
	}
	const qc_counter *tx = rx + 1;
	if (rx->reason != QC_RATE_OK || tx->reason != QC_RATE_OK) {
		subcheck.output = qc_tree_text("%s: counters stored; rates start with the next run", name.c_str());
		return qc_set_subcheck_state(subcheck, STATE_OK);
	}
	qc_state_enum received = add_rate(subcheck, name + "_rx", *rx, limits);
	qc_state_enum sent = add_rate(subcheck, name + "_tx", *tx, limits);
	subcheck.output = qc_tree_text("%s: received %" PRIu64 " B/s, sent %" PRIu64 " B/s", name.c_str(),
				       rx->increase / rx->elapsed, tx->increase / tx->elapsed);
	return qc_set_subcheck_state(subcheck, max_state_alt(received, sent));
}

int run(int argc, char **argv) {
	qc_options *parsed = qc_options_parse(&command_line, argc, argv);
	const char *path = qc_option_text(parsed, "file");
	counters::Sample now = read_counters(path);

	// Every interface is stored, as a pair of readings; `first` finds an
	// interface's pair. The names are reserved so that none moves.
	std::vector<std::string> names;
	names.reserve(2 * now.size());
	std::vector<qc_counter> readings;
	std::map<std::string, std::size_t> first;
	for (const auto &[name, counters] : now) {
		first[name] = readings.size();
		readings.push_back({.name = names.emplace_back(name + "_rx").c_str(), .value = counters.received});
		readings.push_back({.name = names.emplace_back(name + "_tx").c_str(), .value = counters.transmitted});
	}
	qc_counters_update(nullptr, data_version, std::time(nullptr), readings.data(), readings.size());

	std::size_t given = 0;
	const qc_option_value *interfaces = qc_option_values(parsed, "interface", &given);
	std::vector<std::string> checked;
	for (std::size_t i = 0; i < given; ++i) {
		checked.emplace_back(interfaces[i].text);
	}
	if (checked.empty()) {
		for (const auto &[name, counters] : now) {
			checked.push_back(name);
		}
	}
	// The pair's ranges are only read.
	const qc_thresholds limits = {const_cast<qc_range *>(qc_option_range(parsed, "warning")),
				      const_cast<qc_range *>(qc_option_range(parsed, "critical"))};
	qc_check check = qc_check_init();
	for (const std::string &name : checked) {
		auto pair = first.find(name);
		const qc_counter *rx = pair != first.end() ? &readings[pair->second] : nullptr;
		qc_add_subcheck_to_check(&check, interface_subcheck(name, rx, path, limits));
	}
	qc_options_free(parsed);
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
