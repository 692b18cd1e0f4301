// check_counter_rate: the received and transmitted bytes per second of
// network interfaces, from the counters in /proc/net/dev and those of the
// previous run, which the library's counter store keeps.
#include <map>
#include <string>
#include <vector>

#include <qcplugin/qcplugin.hpp>

#include "interface_counters.h"

namespace {

// The counters are stored as NAME_rx and NAME_tx. Version 1 kept them in a
// layout of the plugin's own, which now reads as another data version.
constexpr int data_version = 2;

constexpr auto command_line =
	qc::CommandLine{"check_counter_rate", "(qcplugin) " QCPLUGIN_VERSION,
			qc::Option::text("interface", 'i').repeatable().help("check NAME instead of every interface").argument("NAME"),
			qc::Option::text("file", 'f').default_text("/proc/net/dev").help("read the counters from PATH").argument("PATH")}
		.description("Reports the bytes per second that each network interface received and sent since the "
			     "previous run, whose counters it keeps between runs; -w and -c judge these rates. The first "
			     "run, or one after a counter went backwards, stores the counters and reports OK; rates start "
			     "with the next run.")
		.thresholds()
		.default_timeout();

counters::Sample read_counters(const std::string &path) {
	qc::timeout_stage("reading " + path);
	const qc::Parsed<std::string> text = counters::read_bounded_file(path, counters::net_dev_limit);
	if (!text) {
		qc::exit_unknown(text.error());
	}
	qc::Parsed<counters::Sample> sample = counters::parse_net_dev(*text);
	if (!sample) {
		qc::exit_unknown(path + " " + sample.error());
	}
	return std::move(*sample);
}

// The subcheck of one interface from its two readings: OK while either has
// no rate, else its rates in whole bytes per second, judged.
qc::Subcheck interface_subcheck(const std::string &name, const qc::Counter *pair, const qc::Thresholds &limits) {
	const qc::Parsed<qc::Rate> rx = pair[0].rate();
	const qc::Parsed<qc::Rate> tx = pair[1].rate();
	if (!rx || !tx) {
		return qc::Subcheck{name + ": counters stored; rates start with the next run"}.state(qc::State::ok);
	}
	const std::uint64_t received = rx->increase / rx->elapsed;
	const std::uint64_t sent = tx->increase / tx->elapsed;
	qc::Record rx_record{name + "_rx", received, "B"};
	qc::Record tx_record{name + "_tx", sent, "B"};
	qc::Subcheck subcheck{name + ": received " + std::to_string(received) + " B/s, sent " + std::to_string(sent) + " B/s"};
	subcheck.state(qc::worst(rx_record.min(0).apply(limits), tx_record.min(0).apply(limits)));
	return subcheck.add(rx_record).add(tx_record);
}

} // namespace

int main(int argc, char **argv) {
	return qc::run([&] {
		const qc::Options options = qc::Options::parse(command_line, argc, argv);
		const std::string path{*options.text("file")};
		const counters::Sample now = read_counters(path);

		// Every interface is stored, as a pair of readings; `first` finds an
		// interface's pair.
		std::vector<qc::Counter> readings;
		std::map<std::string, std::size_t> first;
		for (const auto &[name, bytes] : now) {
			first[name] = readings.size();
			readings.emplace_back(name + "_rx", bytes.received);
			readings.emplace_back(name + "_tx", bytes.transmitted);
		}
		qc::timeout_stage("updating the stored counters");
		qc::counters_update(readings, data_version);

		std::vector<std::string> checked;
		for (const std::string_view interface : options.texts("interface")) {
			checked.emplace_back(interface);
		}
		if (checked.empty()) {
			for (const auto &[name, bytes] : now) {
				checked.push_back(name);
			}
		}
		qc::Check check;
		for (const std::string &name : checked) {
			const auto pair = first.find(name);
			check.add(pair == first.end()
					  ? qc::Subcheck{qc::format("%s: no such interface in %s", name.c_str(), path.c_str())}.state(qc::State::unknown)
					  : interface_subcheck(name, &readings[pair->second], options.thresholds()));
		}
		check.exit();
	});
}
