// Writers replace one state file in a loop while readers read it, and some
// writers are killed mid-write: every read that returns data returns one
// complete line that a writer wrote.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "temporary_directory.h"
#include <qcplugin/utils_base.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto run_time = std::chrono::milliseconds(2000);

// "<writer> <sequence> <length> <payload>": the payload is `length` copies of
// one letter chosen by the sequence, so a mix or a prefix of two lines shows.
std::string line_for(int writer, long sequence) {
	std::size_t length = 1 + static_cast<std::size_t>(sequence * 37 % 900);
	char letter = static_cast<char>('a' + sequence % 26);
	return std::to_string(writer) + " " + std::to_string(sequence) + " " + std::to_string(length) + " " +
	       std::string(length, letter);
}

bool is_complete_line(const std::string &text) {
	int writer = 0;
	long sequence = 0;
	std::size_t length = 0;
	int consumed = 0;
	if (std::sscanf(text.c_str(), "%d %ld %zu %n", &writer, &sequence, &length, &consumed) != 3) {
		return false;
	}
	return text == line_for(writer, sequence);
}

void enable_shared_state() {
	static char name[] = "check_concurrency";
	static char *argv[] = {name, nullptr};
	vx_init("check_concurrency", 1, argv);
	vx_enable_state("shared", 1);
}

[[noreturn]] void run_writer(int writer) {
	enable_shared_state();
	for (long sequence = 0;; ++sequence) {
		vx_state_write_string(0, line_for(writer, sequence).c_str());
	}
}

// Exits 0 when every read was complete and at least one returned data.
[[noreturn]] void run_reader() {
	enable_shared_state();
	long complete = 0;
	auto end = Clock::now() + run_time;
	while (Clock::now() < end) {
		state_data *data = vx_state_read();
		if (data == nullptr) {
			continue;
		}
		std::string text = static_cast<const char *>(data->data);
		if (!is_complete_line(text)) {
			std::fprintf(stderr, "torn read: %.60s (%zu bytes)\n", text.c_str(), text.size());
			_exit(1);
		}
		++complete;
	}
	_exit(complete > 0 ? 0 : 2);
}

pid_t start(const std::function<void()> &body) {
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		body();
		_exit(0);
	}
	return pid;
}

// The state folder goes away however the test ends.
class StateConcurrency : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(folder_.made()); }
	void TearDown() override { vx_cleanup(); }

	qc::testing::StatePrefix folder_{"/tmp/qc_state_race_"};
};

TEST_F(StateConcurrency, ReadersSeeOnlyCompleteLinesWhileWritersDie) {
	constexpr int writer_count = 4;
	constexpr int reader_count = 3;
	std::vector<pid_t> writers;
	int next_writer = 0;
	for (; next_writer < writer_count; ++next_writer) {
		writers.push_back(start([id = next_writer] { run_writer(id); }));
	}
	std::vector<pid_t> readers;
	for (int i = 0; i < reader_count; ++i) {
		readers.push_back(start([] { run_reader(); }));
	}

	// Kill a random writer at a random moment and start a new one.
	std::mt19937 random(12345);
	int killed = 0;
	auto end = Clock::now() + run_time;
	while (Clock::now() < end) {
		usleep(std::uniform_int_distribution<useconds_t>(1000, 30000)(random));
		std::size_t victim = std::uniform_int_distribution<std::size_t>(0, writers.size() - 1)(random);
		kill(writers[victim], SIGKILL);
		waitpid(writers[victim], nullptr, 0);
		++killed;
		writers[victim] = start([id = next_writer++] { run_writer(id); });
	}

	for (pid_t reader : readers) {
		int status = 0;
		waitpid(reader, &status, 0);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;
	}
	for (pid_t writer : writers) {
		kill(writer, SIGKILL);
		waitpid(writer, nullptr, 0);
	}
	EXPECT_GT(killed, 10);

	// What the last writers left behind is one complete line too.
	enable_shared_state();
	state_data *last = vx_state_read();
	ASSERT_NE(last, nullptr);
	EXPECT_TRUE(is_complete_line(static_cast<const char *>(last->data)));
}

} // namespace
