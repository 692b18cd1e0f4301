// Sizes and durations written for people. Integer arithmetic and to_chars
// only: neither depends on the locale.
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include <qcplugin/tree_text.h>
#include <qcplugin/units.h>

namespace {

// Long enough for every text made here: "-106751991167300d 15h" at most.
class UnitText {
public:
	void number(std::uint64_t value) { next_ = std::to_chars(next_, last(), value).ptr; }

	void append(std::string_view part) {
		for (char c : part) {
			if (next_ < last()) {
				*next_++ = c;
			}
		}
	}

	const char *tree_text() {
		*next_ = '\0';
		return qc_tree_text("%s", text_.data());
	}

private:
	// The place of the terminating NUL.
	char *last() { return text_.data() + text_.size() - 1; }

	std::array<char, 40> text_{};
	char *next_ = text_.data();
};

struct ByteUnits {
	std::uint64_t step;
	std::array<std::string_view, 6> names; // of step^1 to step^6
};

constexpr ByteUnits iec_units{1024, {" KiB", " MiB", " GiB", " TiB", " PiB", " EiB"}};
constexpr ByteUnits si_units{1000, {" kB", " MB", " GB", " TB", " PB", " EB"}};

// The count in tenths of `unit` bytes, rounded half up. `unit` is at most
// 2^60 or 10^18, so ten times the remainder still fits into 64 bits.
std::uint64_t tenths_of(std::uint64_t bytes, std::uint64_t unit) {
	std::uint64_t tenths_of_remainder = bytes % unit * 10;
	std::uint64_t digit = tenths_of_remainder / unit;
	if (tenths_of_remainder % unit * 2 >= unit) {
		++digit;
	}
	return bytes / unit * 10 + digit;
}

const char *format_bytes(std::uint64_t bytes, const ByteUnits &units) {
	UnitText text;
	if (bytes < units.step) {
		text.number(bytes);
		text.append(" B");
		return text.tree_text();
	}
	std::size_t index = 0;
	std::uint64_t unit = units.step;
	while (index + 1 < units.names.size() && bytes / unit >= units.step) {
		unit *= units.step;
		++index;
	}
	std::uint64_t tenths = tenths_of(bytes, unit);
	if (tenths >= units.step * 10 && index + 1 < units.names.size()) {
		unit *= units.step;
		++index;
		tenths = tenths_of(bytes, unit);
	}
	text.number(tenths / 10);
	text.append(".");
	text.number(tenths % 10);
	text.append(units.names[index]);
	return text.tree_text();
}

struct TimeUnit {
	std::uint64_t seconds;
	std::string_view name;
};

constexpr std::array<TimeUnit, 4> time_units{{{86400, "d"}, {3600, "h"}, {60, "m"}, {1, "s"}}};

// `seconds` (the magnitude) as its largest non-zero unit and the next one.
void append_seconds(UnitText &text, std::uint64_t seconds) {
	std::size_t largest = 0;
	while (largest + 1 < time_units.size() && seconds < time_units[largest].seconds) {
		++largest;
	}
	const TimeUnit &first = time_units[largest];
	text.number(seconds / first.seconds);
	text.append(first.name);
	if (largest + 1 < time_units.size()) {
		const TimeUnit &second = time_units[largest + 1];
		std::uint64_t rest = seconds % first.seconds / second.seconds;
		if (rest != 0) {
			text.append(" ");
			text.number(rest);
			text.append(second.name);
		}
	}
}

// The magnitude of a signed value, right for the most negative one too.
std::uint64_t magnitude(long long value) {
	auto bits = static_cast<std::uint64_t>(value);
	return value < 0 ? ~bits + 1 : bits;
}

} // namespace

extern "C" {

const char *qc_format_bytes_iec(unsigned long long bytes) { return format_bytes(bytes, iec_units); }

const char *qc_format_bytes_si(unsigned long long bytes) { return format_bytes(bytes, si_units); }

const char *qc_format_duration(long long seconds) {
	UnitText text;
	if (seconds < 0) {
		text.append("-");
	}
	append_seconds(text, magnitude(seconds));
	return text.tree_text();
}

const char *qc_format_duration_ms(long long milliseconds) {
	UnitText text;
	if (milliseconds < 0) {
		text.append("-");
	}
	std::uint64_t whole = magnitude(milliseconds);
	if (whole < 1000) {
		text.number(whole);
		text.append(" ms");
	} else {
		append_seconds(text, whole / 1000);
	}
	return text.tree_text();
}

} // extern "C"
