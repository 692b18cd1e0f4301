// The floor that rendering is held to: a hand-written one-pass writer of the
// text qc_fmt_output gives a wide tree of bench_trees.h (top-level subchecks
// with an explicit state and one record each, integer or double, without
// thresholds). One growing buffer, integers and decimals written by its own
// code, and none of the library's screening of texts, checks or walks: what
// a plugin that printed its own output would do at the least.
#ifndef QCPLUGIN_BENCH_RENDER_FLOOR_H
#define QCPLUGIN_BENCH_RENDER_FLOOR_H

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/utils_base.h>

namespace bench {

class FloorText {
public:
	FloorText() = default;
	~FloorText() { std::free(data_); }
	FloorText(const FloorText &) = delete;
	FloorText &operator=(const FloorText &) = delete;

	void put(const char *text, std::size_t length) {
		room(length);
		std::memcpy(data_ + size_, text, length);
		size_ += length;
	}
	void put(const char *text) { put(text, std::strlen(text)); }
	void put(char c) {
		room(1);
		data_[size_++] = c;
	}
	// Decimal digits, two at a time from a table, written backwards.
	void put_integer(long long value) {
		static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
						"40414243444546474849505152535455565758596061626364656667686970717273747576777879"
						"8081828384858687888990919293949596979899";
		char digits[24];
		char *at = digits + sizeof digits;
		unsigned long long rest = value < 0 ? 0 - static_cast<unsigned long long>(value) : value;
		while (rest >= 100) {
			unsigned long long pair = rest % 100;
			rest /= 100;
			at -= 2;
			std::memcpy(at, pairs + 2 * pair, 2);
		}
		if (rest >= 10) {
			at -= 2;
			std::memcpy(at, pairs + 2 * rest, 2);
		} else {
			*--at = static_cast<char>('0' + rest);
		}
		if (value < 0) {
			*--at = '-';
		}
		put(at, static_cast<std::size_t>(digits + sizeof digits - at));
	}
	// Six decimals, as "%f" writes them, for values of ordinary size (the
	// millionths rounded in double arithmetic, which is exact enough there).
	void put_decimal(double value) {
		if (value < 0) {
			put('-');
			value = -value;
		}
		auto whole = static_cast<long long>(value);
		long long micro = std::llround((value - static_cast<double>(whole)) * 1e6);
		if (micro == 1000000) {
			++whole;
			micro = 0;
		}
		put_integer(whole);
		room(7);
		data_[size_] = '.';
		for (int place = 6; place >= 1; --place) {
			data_[size_ + place] = static_cast<char>('0' + micro % 10);
			micro /= 10;
		}
		size_ += 7;
	}

	// The NUL-terminated text, which the caller frees.
	char *release() {
		room(0);
		data_[size_] = '\0';
		char *text = data_;
		data_ = nullptr;
		return text;
	}

private:
	void room(std::size_t extra) {
		if (size_ + extra + 1 <= capacity_) {
			return;
		}
		std::size_t grown = capacity_ < 4096 ? 4096 : capacity_;
		while (grown < size_ + extra + 1) {
			grown *= 2;
		}
		auto *bigger = static_cast<char *>(std::realloc(data_, grown));
		if (bigger == nullptr) {
			std::abort();
		}
		data_ = bigger;
		capacity_ = grown;
	}

	char *data_ = nullptr;
	std::size_t size_ = 0;
	std::size_t capacity_ = 0;
};

inline const char *floor_state_name(qc_state_enum state) {
	static const char *const names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
	return names[state];
}

// The text of a wide tree in the multi-line layout with the generated
// summary, as qc_fmt_output writes it; the caller frees it.
// Kept out of line, so that an instruction counter can count it alone.
[[gnu::noinline]] inline char *render_wide_tree_floor(const qc_check &check) {
	unsigned long long counts[4] = {0, 0, 0, 0};
	qc_state_enum worst = STATE_OK;
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		++counts[node->subcheck.state];
		worst = max_state_alt(worst, node->subcheck.state);
	}
	FloorText out;
	out.put('[');
	out.put(floor_state_name(worst));
	out.put("] - ok=");
	out.put_integer(static_cast<long long>(counts[STATE_OK]));
	out.put(", warning=");
	out.put_integer(static_cast<long long>(counts[STATE_WARNING]));
	out.put(", critical=");
	out.put_integer(static_cast<long long>(counts[STATE_CRITICAL]));
	out.put(", unknown=");
	out.put_integer(static_cast<long long>(counts[STATE_UNKNOWN]));
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		out.put("\n\t\\_[");
		out.put(floor_state_name(node->subcheck.state));
		out.put("] - ");
		out.put(node->subcheck.output);
		out.put('\n');
	}
	out.put('|');
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (node != check.subchecks) {
			out.put(' ');
		}
		const qc_perfdata &record = node->subcheck.perfdata->data;
		out.put(record.label);
		out.put('=');
		if (record.value.type == PD_TYPE_INT) {
			out.put_integer(record.value.pd_int);
		} else {
			out.put_decimal(record.value.pd_double);
		}
		out.put(record.uom);
		out.put(";;;", 3);
	}
	out.put('\n');
	return out.release();
}

} // namespace bench

#endif
