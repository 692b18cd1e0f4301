// The two plugins run as a monitoring system runs them: on fixture files and
// prepared state files, with their whole output and exit status checked.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using qc::testing::ChildOutcome;
using qc::testing::run_in_child;

const std::string fixtures = PLUGIN_FIXTURES;

// Runs `program` with `arguments`, with QC_STATE_PATH set to `state_path`.
ChildOutcome run_plugin(const std::string &program, std::vector<std::string> arguments,
			const std::string &state_path = "/nonexistent/state") {
	arguments.insert(arguments.begin(), program);
	return run_in_child([&] {
		setenv("QC_STATE_PATH", state_path.c_str(), 1);
		std::vector<char *> argv;
		for (std::string &argument : arguments) {
			argv.push_back(argument.data());
		}
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		return 127;
	});
}

void expect_run(const ChildOutcome &outcome, int status, const std::string &out) {
	EXPECT_EQ(outcome.exit_status, status);
	EXPECT_EQ(outcome.out, out);
	EXPECT_EQ(outcome.err, "");
}

const std::string load_average = CHECK_LOAD_AVERAGE;

TEST(CheckLoadAverage, OkWithoutThresholds) {
	expect_run(run_plugin(load_average, {"--file", fixtures + "/loadavg"}), 0,
		   "[OK] - load average: 0.52, 0.58, 0.59\n"
		   "\t\\_[OK] - 1 minute: 0.52\n\n"
		   "\t\\_[OK] - 5 minutes: 0.58\n\n"
		   "\t\\_[OK] - 15 minutes: 0.59\n"
		   "|load1=0.520000;;;0 load5=0.580000;;;0 load15=0.590000;;;0\n\n");
}

TEST(CheckLoadAverage, StatesFromOneOrThreeRanges) {
	expect_run(run_plugin(load_average, {"-w", "0.55", "-c", "1", "--file", fixtures + "/loadavg"}), 1,
		   "[WARNING] - load average: 0.52, 0.58, 0.59\n"
		   "\t\\_[OK] - 1 minute: 0.52\n\n"
		   "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		   "\t\\_[WARNING] - 15 minutes: 0.59\n"
		   "|load1=0.520000;0.550000;1;0 load5=0.580000;0.550000;1;0 load15=0.590000;0.550000;1;0\n\n");
	expect_run(run_plugin(load_average, {"--file", fixtures + "/loadavg", "-w", "1,0.5,1", "-c", "2,2,0.58"}), 2,
		   "[CRITICAL] - load average: 0.52, 0.58, 0.59\n"
		   "\t\\_[OK] - 1 minute: 0.52\n\n"
		   "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		   "\t\\_[CRITICAL] - 15 minutes: 0.59\n"
		   "|load1=0.520000;1;2;0 load5=0.580000;0.500000;2;0 load15=0.590000;1;0.580000;0\n\n");
	EXPECT_EQ(run_plugin(load_average, {"--file", fixtures + "/loadavg", "-w", "@0.5:0.6"}).exit_status, 1);
}

TEST(CheckLoadAverage, RefusesBadInputWithStatus3) {
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	const std::string path = fixtures + "/loadavg";
	const Case cases[] = {
		{{"--file", fixtures + "/missing"}, "UNKNOWN - cannot read " + fixtures + "/missing: No such file or directory\n"},
		{{"--file", fixtures + "/loadavg_malformed"}, "UNKNOWN - " + fixtures + "/loadavg_malformed holds no load averages\n"},
		{{"--file", fixtures + "/loadavg_short"}, "UNKNOWN - " + fixtures + "/loadavg_short holds no load averages\n"},
		{{"--file", path, "-w", "abc"}, "UNKNOWN - invalid range for -w: 'abc'\n"},
		{{"--file", path, "-c", "20:10"}, "UNKNOWN - invalid range for -c: '20:10'\n"},
		{{"--file", path, "-w", "1,2"}, "UNKNOWN - -w needs one range or three separated by commas: '1,2'\n"},
		{{"--file", path, "-w", "1,2,x"}, "UNKNOWN - invalid range for -w: 'x'\n"},
		{{"--file", path, "-w", ""}, "UNKNOWN - invalid range for -w: ''\n"},
		{{"--bogus"}, "UNKNOWN - unknown option or missing argument: '--bogus' (see --help)\n"},
		{{"-w"}, "UNKNOWN - unknown option or missing argument: '-w' (see --help)\n"},
		{{"extra"}, "UNKNOWN - unexpected argument: 'extra' (see --help)\n"},
	};
	for (const Case &c : cases) {
		ChildOutcome outcome = run_plugin(load_average, c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.out;
		EXPECT_EQ(outcome.out, c.out);
	}
}

TEST(CheckLoadAverage, HelpAndVersion) {
	ChildOutcome help = run_plugin(load_average, {"--help"});
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_EQ(help.out.rfind("Usage: check_load_average [-w RANGE", 0), 0u) << help.out;
	ChildOutcome version = run_plugin(load_average, {"-V"});
	EXPECT_EQ(version.exit_status, 0);
	EXPECT_EQ(version.out, "check_load_average (qcplugin) " QCPLUGIN_VERSION "\n");
}

const std::string counter_rate = CHECK_COUNTER_RATE;

// A state directory of the test's own, and the state file the plugin keeps
// there for one argument list.
class CheckCounterRate : public ::testing::Test {
protected:
	void SetUp() override {
		char pattern[] = "/tmp/qc_plugin_state_XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		state_path_ = pattern;
	}
	void TearDown() override {
		fs::remove_all(state_path_);
		fs::remove(scratch_file());
	}

	// A file of the test's own beside the state directory, which
	// state_file_for empties.
	std::string scratch_file() const { return state_path_ + ".input"; }

	ChildOutcome run(const std::vector<std::string> &arguments) const {
		return run_plugin(counter_rate, arguments, state_path_);
	}

	// Runs the plugin once, in an emptied state directory, so that it creates
	// the state file for `arguments`, and returns that file.
	std::string state_file_for(const std::vector<std::string> &arguments) const {
		for (const auto &entry : fs::directory_iterator(state_path_)) {
			fs::remove_all(entry.path());
		}
		run(arguments);
		for (const auto &entry : fs::recursive_directory_iterator(state_path_)) {
			if (entry.is_regular_file()) {
				return entry.path();
			}
		}
		return "";
	}

	// The data line of a state file.
	static std::string data_line(const std::string &file) {
		std::ifstream stored(file);
		std::string header, format, version, time, data;
		std::getline(stored, header) && std::getline(stored, format) && std::getline(stored, version) &&
			std::getline(stored, time) && std::getline(stored, data);
		return data;
	}

	// Runs with a state file that holds the counters `entries` ("NAME=VALUE"
	// separated by blanks) of data version `version` from `age` seconds
	// before the run, retrying in the rare case that the clock turned a
	// second meanwhile. `data` replaces the whole data line when given.
	ChildOutcome run_after(const std::vector<std::string> &arguments, const std::string &entries, int age = 10,
			       int version = 2, const char *data = nullptr) const {
		std::string file = state_file_for(arguments);
		for (int attempt = 0;; ++attempt) {
			std::time_t now = std::time(nullptr);
			std::string line = data != nullptr ? data
							   : "counters " + std::to_string(version) + " " +
								     std::to_string(now - age) + " " + entries;
			std::ofstream(file) << "# VX State file\n1\n1\n" << now - age << "\n" << line << "\n";
			ChildOutcome outcome = run(arguments);
			if (std::time(nullptr) == now || attempt == 3) {
				return outcome;
			}
		}
	}

	std::string state_path_;
};

TEST_F(CheckCounterRate, FirstRunStoresTheCounters) {
	expect_run(run({"--file", fixtures + "/net_dev"}), 0,
		   "[OK] - ok=2, warning=0, critical=0, unknown=0\n"
		   "\t\\_[OK] - eth0: counters stored; rates start with the next run\n\n"
		   "\t\\_[OK] - lo: counters stored; rates start with the next run\n\n");
	std::string file = state_file_for({"--file", fixtures + "/net_dev"});
	std::string data = data_line(file);
	EXPECT_EQ(data.rfind("counters 2 ", 0), 0u) << data;
	EXPECT_TRUE(data.ends_with(" eth0_rx=11000 eth0_tx=7000 lo_rx=510 lo_tx=510")) << data;
	EXPECT_EQ(fs::path(file).parent_path().filename(), "check_counter_rate");
}

TEST_F(CheckCounterRate, RatesAgainstThresholds) {
	const std::string data = "eth0_rx=1000 eth0_tx=2000 lo_rx=510 lo_tx=510";
	expect_run(run_after({"--file", fixtures + "/net_dev", "-w", "800", "-c", "2000"}, data), 1,
		   "[WARNING] - ok=1, warning=1, critical=0, unknown=0\n"
		   "\t\\_[WARNING] - eth0: received 1000 B/s, sent 500 B/s\n\n"
		   "\t\\_[OK] - lo: received 0 B/s, sent 0 B/s\n"
		   "|eth0_rx=1000B;800;2000;0 eth0_tx=500B;800;2000;0 lo_rx=0B;800;2000;0 lo_tx=0B;800;2000;0\n\n");
	expect_run(run_after({"--file", fixtures + "/net_dev", "-c", "900", "--interface", "eth0"}, data), 2,
		   "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n"
		   "\t\\_[CRITICAL] - eth0: received 1000 B/s, sent 500 B/s\n"
		   "|eth0_rx=1000B;;900;0 eth0_tx=500B;;900;0\n\n");
	expect_run(run_after({"--file", fixtures + "/net_dev", "-i", "lo"}, data), 0,
		   "[OK] - ok=1, warning=0, critical=0, unknown=0\n"
		   "\t\\_[OK] - lo: received 0 B/s, sent 0 B/s\n"
		   "|lo_rx=0B;;;0 lo_tx=0B;;;0\n\n");
	// The transmit rate alone beyond the thresholds.
	expect_run(run_after({"--file", fixtures + "/net_dev", "-i", "eth0", "-w", "100", "-c", "500"},
			     "eth0_rx=10900 eth0_tx=1000"),
		   2,
		   "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n"
		   "\t\\_[CRITICAL] - eth0: received 10 B/s, sent 600 B/s\n"
		   "|eth0_rx=10B;100;500;0 eth0_tx=600B;100;500;0\n\n");
}

TEST_F(CheckCounterRate, ResetsAndOtherDataVersionsStartAfresh) {
	const std::vector<std::string> arguments = {"--file", fixtures + "/net_dev", "-i", "eth0"};
	const std::string fresh = "[OK] - ok=1, warning=0, critical=0, unknown=0\n"
				  "\t\\_[OK] - eth0: counters stored; rates start with the next run\n\n";
	const std::string usable = "eth0_rx=1000 eth0_tx=2000";
	expect_run(run_after(arguments, "eth0_rx=99999 eth0_tx=2000"), 0, fresh);
	expect_run(run_after(arguments, "eth0_rx=1000 eth0_tx=99999"), 0, fresh);
	expect_run(run_after(arguments, usable, 10, 3), 0, fresh);
	expect_run(run_after(arguments, "", 10, 2, "eth0=1000:2000;"), 0, fresh); // the layout of data version 1
	expect_run(run_after(arguments, "lo_rx=1 lo_tx=1"), 0, fresh);
	expect_run(run_after(arguments, "eth0_rx=1000 eth0_tx="), 0, fresh); // an entry cut off
	expect_run(run_after(arguments, usable, 0), 0, fresh);               // a run in the same second
	expect_run(run_after(arguments, usable, -5), 0, fresh);              // the clock went backwards
}

// 60 interfaces keep a line of about 2 KB: every one gets its rates on the
// second run.
TEST_F(CheckCounterRate, ManyInterfacesAllGetRates) {
	std::ofstream counters(scratch_file());
	counters << "Inter-|   Receive\n face |bytes\n";
	std::string lines;
	std::string records;
	for (int i = 0; i < 60; ++i) {
		std::string name = "interface" + std::to_string(100 + i);
		counters << name << ": 1000000" << i << " 0 0 0 0 0 0 0 2000000" << i << " 0 0 0 0 0 0 0\n";
		lines += "\t\\_[OK] - " + name + ": received 0 B/s, sent 0 B/s\n" + (i < 59 ? "\n" : "");
		records += (i > 0 ? " " : "") + name + "_rx=0B;;;0 " + name + "_tx=0B;;;0";
	}
	counters.close();
	const std::vector<std::string> arguments = {"--file", scratch_file()};
	std::string data = data_line(state_file_for(arguments));
	ASSERT_GT(data.size(), 1023u);
	std::string entries = data.substr(data.find(' ', data.find(' ', data.find(' ') + 1) + 1) + 1);
	expect_run(run_after(arguments, entries), 0,
		   "[OK] - ok=60, warning=0, critical=0, unknown=0\n" + lines + "|" + records + "\n\n");
}

TEST_F(CheckCounterRate, UnknownInterfacesAndBadInput) {
	expect_run(run({"--file", fixtures + "/net_dev", "--interface", "wlan0", "--interface", "lo"}), 3,
		   "[UNKNOWN] - ok=1, warning=0, critical=0, unknown=1\n"
		   "\t\\_[UNKNOWN] - wlan0: no such interface in " + fixtures + "/net_dev\n\n"
		   "\t\\_[OK] - lo: counters stored; rates start with the next run\n\n");
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	const Case cases[] = {
		{{"--file", fixtures + "/missing"}, "UNKNOWN - cannot read " + fixtures + "/missing: No such file or directory\n"},
		{{"--file", fixtures + "/net_dev_malformed"}, "UNKNOWN - " + fixtures + "/net_dev_malformed line 3 holds no counters\n"},
		{{"--file", fixtures + "/loadavg"}, "UNKNOWN - " + fixtures + "/loadavg lists no interfaces\n"},
		{{"-w", "fast"}, "UNKNOWN - --warning: 'fast': a bound is not a number (see --help)\n"},
		{{"--interface"}, "UNKNOWN - --interface: missing argument (see --help)\n"},
	};
	for (const Case &c : cases) {
		ChildOutcome outcome = run(c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.out;
		EXPECT_EQ(outcome.out, c.out);
	}
	ChildOutcome help = run({"-h"});
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_EQ(help.out.rfind("Usage: check_counter_rate [OPTION]...", 0), 0u) << help.out;
	EXPECT_NE(help.out.find("  -i, --interface NAME  check NAME"), std::string::npos) << help.out;
	EXPECT_EQ(run({"-V"}).out, "check_counter_rate (qcplugin) " QCPLUGIN_VERSION "\n");
}

} // namespace
