// check_memory: the share of memory in use (total less available), from
// /proc/meminfo, judged against -w and -c in percent. Written as a user of
// the installed header would write it.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include <qcplugin/qcplugin.hpp>

constexpr auto command_line = qc::CommandLine{"check_memory", QCPLUGIN_VERSION,
	qc::Option::text("file", 'f').default_text("/proc/meminfo").help("read the memory counts from PATH").argument("PATH")}
	.description("Judges the share of memory in use, the total less what is available, in percent.").thresholds().default_timeout();

// The "Name: 1234 kB" lines up to the first that is none, in kB by name.
static std::map<std::string, std::uint64_t> meminfo_fields(const std::string &text) {
	std::map<std::string, std::uint64_t> fields;
	std::istringstream lines(text);
	std::string name, rest;
	for (std::uint64_t kib = 0; lines >> name >> kib; std::getline(lines, rest)) {
		fields[name] = kib;
	}
	return fields;
}

int main(int argc, char **argv) {
	return qc::run([&] {
		const qc::Options options = qc::Options::parse(command_line, argc, argv);
		const std::string path{*options.text("file")};
		qc::timeout_stage("reading " + path);
		const std::map<std::string, std::uint64_t> fields = meminfo_fields(qc::read_file(path).value_or_exit("cannot read " + path));
		// A field that is missing holds more than any total.
		const auto kib = [&fields](const char *name) { return fields.contains(name) ? fields.at(name) : UINT64_MAX; };
		const std::uint64_t total = kib("MemTotal:"), available = kib("MemAvailable:");
		if (total == 0 || total > UINT64_MAX / 1024 || available > total) {
			qc::exit_unknown(path + " holds no MemTotal and MemAvailable");
		}
		const std::uint64_t used = (total - available) * 1024;
		const double percent = 100.0 * static_cast<double>(total - available) / static_cast<double>(total);
		qc::Record share = qc::Record{"used", percent, "%"}.min(0).max(100);
		qc::Subcheck memory{qc::format("%.1f%% of memory used (%s of %s)", percent, qc::format_bytes_iec(used).data(),
					       qc::format_bytes_iec(total * 1024).data())};
		memory.state(share.apply(options.thresholds())).add(share).add(qc::Record{"used_bytes", used, "B"}.min(0).max(total * 1024));
		qc::Check check;
		check.add(memory).exit();
	});
}
