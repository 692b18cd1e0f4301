// The time limit of a run: a SIGALRM handler that writes a prepared line and
// ends the process.
//
// The handler may interrupt anything, malloc and stdio included, so it calls
// only write, setitimer and _exit and touches only memory that is ready
// before the timer is armed: the line up to the stage is composed when the
// timer is armed, and the stage and the phase are swapped atomically.
//
// Once the result is being written the handler writes nothing: a timeout line
// in the middle of a result would change what the result says.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <optional>
#include <sys/time.h>
#include <unistd.h>

#include <qcplugin/context.h>
#include <qcplugin/states.h>
#include <qcplugin/timeout.h>

#include "internal/byte_set.h"
#include "internal/timeout_timer.h"

namespace {

constexpr std::size_t longest_name = 200;
constexpr std::size_t longest_stage = 200;

// Room for "CRITICAL - ", the name, " timed out after 4294967295 s".
constexpr std::size_t prepared_capacity = 16 + longest_name + 32;

// Written only while the timer is disarmed, read only by the handler.
char prepared_line[prepared_capacity];
std::size_t prepared_length = 0;
int prepared_status = STATE_CRITICAL;

std::atomic<const char *> current_stage{nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free, "the handler needs a lock-free stage pointer");

// How far the run has come, for what the handler does when it fires.
enum class Phase : int {
	measuring,      // write the timeout line
	timed_out,      // the timeout line's own write is stalled: end now
	writing_result, // part of the result may be out: end UNKNOWN, write nothing
	result_written, // the result is out: end with its status, write nothing
};
std::atomic<Phase> phase{Phase::measuring};
std::atomic<int> written_status{STATE_UNKNOWN};
static_assert(std::atomic<Phase>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
	      "the handler needs a lock-free phase");

// How long the timeout line may wait for a stalled reader of the output.
constexpr std::uint64_t stalled_line_grace = 1000000;

// Bytes that would break the line or start performance data are written as
// "_": the name and the stage come from outside the plugin's own code.
char printable(char byte) { return qc::line_breakers.contains(byte) ? '_' : byte; }

// Appends into a fixed array and drops what does not fit. Plain byte loops,
// so the handler can use it.
class LineWriter {
public:
	LineWriter(char *data, std::size_t capacity) : data_(data), capacity_(capacity) {}

	void text(const char *text) {
		for (; *text != '\0'; ++text) {
			byte(*text);
		}
	}

	// At most `limit` bytes of `text`, each made printable.
	void outside_text(const char *text, std::size_t limit) {
		for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i) {
			byte(printable(text[i]));
		}
	}

	void number(unsigned int value) {
		char digits[16];
		std::size_t count = 0;
		do {
			digits[count++] = static_cast<char>('0' + value % 10);
			value /= 10;
		} while (value != 0);
		while (count > 0) {
			byte(digits[--count]);
		}
	}

	void byte(char byte) {
		if (length_ < capacity_) {
			data_[length_++] = byte;
		}
	}

	std::size_t length() const { return length_; }

private:
	char *data_;
	std::size_t capacity_;
	std::size_t length_ = 0;
};

const char *plugin_name() {
	if (this_varnel != nullptr && this_varnel->plugin_name != nullptr) {
		return this_varnel->plugin_name;
	}
	return program_invocation_short_name;
}

void prepare_line(unsigned int shown_seconds) {
	LineWriter line(prepared_line, sizeof prepared_line);
	line.text(state_text(timeout_state));
	line.text(" - ");
	line.outside_text(plugin_name(), longest_name);
	line.text(" timed out after ");
	line.number(shown_seconds);
	line.text(" s");
	prepared_length = line.length();
	prepared_status = timeout_state;
}

void set_timer(std::uint64_t microseconds) {
	itimerval timer{};
	timer.it_value.tv_sec = static_cast<time_t>(microseconds / 1000000);
	timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
	setitimer(ITIMER_REAL, &timer, nullptr);
}

extern "C" void on_timeout(int /*signal*/) {
	switch (phase.load()) {
	case Phase::measuring:
		break;
	case Phase::timed_out:
		_exit(prepared_status);
	case Phase::writing_result:
		_exit(STATE_UNKNOWN);
	case Phase::result_written:
		_exit(written_status.load());
	}
	phase.store(Phase::timed_out);
	// The handler runs with SIGALRM unblocked (SA_NODEFER), so this second
	// firing ends a write that a reader of the output holds up.
	set_timer(stalled_line_grace);
	char text[prepared_capacity + sizeof " while " + longest_stage + 1];
	LineWriter line(text, sizeof text);
	for (std::size_t i = 0; i < prepared_length; ++i) {
		line.byte(prepared_line[i]);
	}
	const char *stage = current_stage.load();
	if (stage != nullptr) {
		line.text(" while ");
		line.outside_text(stage, longest_stage);
	}
	line.byte('\n');
	std::size_t written = 0;
	while (written < line.length()) {
		ssize_t got = write(STDOUT_FILENO, text + written, line.length() - written);
		if (got < 0 && errno == EINTR) {
			continue;
		}
		if (got <= 0) {
			break;
		}
		written += static_cast<std::size_t>(got);
	}
	_exit(prepared_status);
}

void install_handler() {
	struct sigaction action {};
	action.sa_handler = on_timeout;
	action.sa_flags = SA_NODEFER;
	sigfillset(&action.sa_mask);
	sigdelset(&action.sa_mask, SIGALRM);
	sigaction(SIGALRM, &action, nullptr);
	// A blocked SIGALRM is inherited from whoever started the plugin; the
	// timer would then never end the run.
	sigset_t alarm_only;
	sigemptyset(&alarm_only);
	sigaddset(&alarm_only, SIGALRM);
	sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
}

} // namespace

void qc::timer_result_writing() { phase.store(Phase::writing_result); }

void qc::timer_result_written(int status) {
	written_status.store(status);
	phase.store(Phase::result_written);
}

bool qc::result_was_written() { return phase.load() == Phase::result_written; }

std::optional<std::uint64_t> qc::timeout_left_microseconds() {
	itimerval timer{};
	getitimer(ITIMER_REAL, &timer);
	if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) {
		return std::nullopt;
	}
	return static_cast<std::uint64_t>(timer.it_value.tv_sec) * 1000000 +
	       static_cast<std::uint64_t>(timer.it_value.tv_usec);
}

void qc::arm_timeout(unsigned int shown_seconds, std::uint64_t microseconds) {
	// Disarmed first, so the handler never sees a half-written line.
	set_timer(0);
	if (microseconds == 0) {
		return;
	}
	prepare_line(shown_seconds);
	install_handler();
	std::atomic_signal_fence(std::memory_order_seq_cst);
	set_timer(microseconds);
}

extern "C" {

void qc_timeout_start(unsigned int seconds) {
	qc::arm_timeout(seconds, static_cast<std::uint64_t>(seconds) * 1000000);
}

void qc_timeout_stage(const char *stage) { current_stage.store(stage); }

} // extern "C"
