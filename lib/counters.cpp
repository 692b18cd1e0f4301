// Rates of counters between runs, kept in the one state-retention line.
//
// Names are matched in their escaped form: each side is sorted once and the
// two are walked side by side, so many counters cost n log n, never a search
// per name. Escaping is one-to-one, so equal escaped names are equal names;
// a stored name escaped another way (only a hand-edited file has one) just
// finds no partner.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include <qcplugin/counters.h>
#include <qcplugin/retention.h>

#include "internal/enum_text.h"
#include "internal/fatal.h"
#include "internal/malloc_owned.h"
#include "internal/retention_access.h"
#include "internal/text_buffer.h"

namespace {

// The retention data version of the line's layout; the plugin's own data
// version is kept inside the line.
constexpr int layout_version = 1;
constexpr std::string_view marker = "counters";

template <class T> using MallocArray = qc::MallocOwned<T[]>;

template <class T> MallocArray<T> allocate(std::size_t count) {
	void *memory = count <= SIZE_MAX / sizeof(T) ? std::malloc(count == 0 ? 1 : count * sizeof(T)) : nullptr;
	if (memory == nullptr) {
		QC_FATAL(no_memory);
	}
	return MallocArray<T>(static_cast<T *>(memory));
}

// A name in its escaped form, with the position it came from, which breaks
// ties so that the first of equal names sorts first.
struct Entry {
	std::string_view name;
	std::size_t position;
	std::uint64_t value;
};

bool before(const Entry &a, const Entry &b) { return a.name != b.name ? a.name < b.name : a.position < b.position; }

bool escaped(unsigned char c) { return c <= ' ' || c == 0x7f || c == '%' || c == '='; }

void append_escaped(qc::TextBuffer &text, std::string_view name) {
	constexpr std::string_view hex = "0123456789ABCDEF";
	for (char c : name) {
		auto byte = static_cast<unsigned char>(c);
		if (escaped(byte)) {
			text.append('%');
			text.append(hex[byte >> 4]);
			text.append(hex[byte & 0xf]);
		} else {
			text.append(c);
		}
	}
}

// The text from `at` (at most its size) on, and its first `length` bytes
// (at most its size). substr would do, but its range check calls into
// libstdc++ wherever the compiler cannot prove it needless (in every
// unoptimised build), and the library must not need libstdc++.
std::string_view rest_from(std::string_view text, std::size_t at) {
	text.remove_prefix(at);
	return text;
}

std::string_view first(std::string_view text, std::size_t length) {
	return {text.data(), std::min(length, text.size())};
}

// Decimal digits, after an optional "-" for a signed `value`: the whole of
// `text`, within the range of the value's type.
template <class Integer> bool read_whole(std::string_view text, Integer &value) {
	auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
	return fault == std::errc{} && end == text.data() + text.size();
}

// Takes the text up to the next blank (or the end) off the front of `text`.
std::string_view take_field(std::string_view &text) {
	std::size_t end = std::min(text.find(' '), text.size());
	std::string_view field = first(text, end);
	text.remove_prefix(std::min(end + 1, text.size()));
	return field;
}

// The stored line, read: its header, and its entries sorted by name.
struct Stored {
	bool readable = false;
	long long version = 0;
	long long time = 0;
	MallocArray<Entry> entries;
	std::size_t count = 0;
};

Stored read_stored(std::string_view line) {
	Stored stored;
	stored.readable = take_field(line) == marker && read_whole(take_field(line), stored.version) &&
			  read_whole(take_field(line), stored.time);
	if (!stored.readable) {
		return stored;
	}
	stored.entries = allocate<Entry>(static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1);
	while (!line.empty()) {
		std::string_view field = take_field(line);
		std::size_t equals = field.find('=');
		Entry entry{first(field, equals), stored.count, 0};
		if (equals != std::string_view::npos && read_whole(rest_from(field, equals + 1), entry.value)) {
			stored.entries[stored.count++] = entry;
		}
	}
	std::sort(stored.entries.get(), stored.entries.get() + stored.count, before);
	return stored;
}

// The result of one reading against its stored one, `elapsed` seconds
// before.
void judge(qc_counter &counter, std::uint64_t previous, std::uint64_t elapsed) {
	std::uint64_t increase = counter.value - previous;
	if (counter.value < previous) {
		bool wrap32 = counter.width == QC_COUNTER_32_BIT && previous <= UINT32_MAX;
		if (!wrap32 && counter.width != QC_COUNTER_64_BIT) {
			counter.reason = QC_RATE_RESET;
			return;
		}
		// Unsigned arithmetic already wraps at 2^64; a 32-bit counter
		// wraps at 2^32, and both readings lie below it.
		if (wrap32) {
			increase = (std::uint64_t{1} << 32) - previous + counter.value;
		}
	}
	counter.reason = QC_RATE_OK;
	counter.increase = increase;
	counter.elapsed = elapsed;
	counter.rate = static_cast<double>(increase) / static_cast<double>(elapsed);
}

void check_readings(const qc_counter *counters, std::size_t count) {
	if (counters == nullptr && count != 0) {
		QC_FATAL_AT(counters_null, "qc_counters_update");
	}
	for (std::size_t i = 0; i < count; ++i) {
		const qc_counter &counter = counters[i];
		const char *fault = counter.name == nullptr ? "name is NULL"
				    : counter.width != QC_COUNTER_NO_WRAP && counter.width != QC_COUNTER_32_BIT &&
						    counter.width != QC_COUNTER_64_BIT
					    ? "width is not 0, 32 or 64"
					    : nullptr;
		if (fault != nullptr) {
			QC_FATAL_AT(counter_misdeclared, "qc_counters_update", static_cast<unsigned long>(i), fault);
		}
	}
}

// The readings as entries sorted by name, their escaped names written one
// after the other into `names`; the entries point into them once all are
// written, as the text may move while it grows.
MallocArray<Entry> sorted_readings(const qc_counter *counters, std::size_t count, qc::TextBuffer &names) {
	MallocArray<std::size_t> ends = allocate<std::size_t>(count);
	for (std::size_t i = 0; i < count; ++i) {
		append_escaped(names, counters[i].name);
		ends[i] = names.size();
	}
	MallocArray<Entry> entries = allocate<Entry>(count);
	for (std::size_t i = 0, start = 0; i < count; start = ends[i++]) {
		entries[i] = Entry{first(rest_from(names.view(), start), ends[i] - start), i, counters[i].value};
	}
	std::sort(entries.get(), entries.get() + count, before);
	return entries;
}

// The stored line of the state data, empty without any.
std::string_view stored_line(const state_data *data) {
	if (data == nullptr) {
		return {};
	}
	return {static_cast<const char *>(data->data), static_cast<std::size_t>(data->length)};
}

// The readings before, and what holds for every counter against them.
struct Previous {
	const Stored &stored;
	qc_rate_reason general;
	std::uint64_t elapsed;
};

Previous previous_readings(const state_data *data, const Stored &stored, int data_version, long long now) {
	qc_rate_reason general = data == nullptr						  ? QC_RATE_NO_PREVIOUS
				 : !stored.readable || stored.version != data_version ? QC_RATE_OTHER_VERSION
				 : stored.time == now					  ? QC_RATE_NO_TIME
				 : stored.time > now					  ? QC_RATE_CLOCK_BACKWARDS
											  : QC_RATE_OK;
	// Exact even across the whole range of long long, since now > time.
	std::uint64_t elapsed = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(stored.time);
	return {stored, general, elapsed};
}

// The stored entry of `name`, looked for from `next` on, which moves past
// the names before it (both lists are sorted): NULL when there is none.
const Entry *find_stored(const Stored &stored, std::size_t &next, std::string_view name) {
	while (next < stored.count && stored.entries[next].name < name) {
		++next;
	}
	return next < stored.count && stored.entries[next].name == name ? &stored.entries[next] : nullptr;
}

// Appends " NAME=VALUE" of the reading to the line to store.
void append_reading(qc::TextBuffer &line, const Entry &entry) {
	line.append(' ');
	line.append(entry.name);
	line.append('=');
	line.appendf("%llu", static_cast<unsigned long long>(entry.value));
}

// Judges each counter, in the order of the sorted `entries`, against the
// previous readings, and appends its reading to `line`. A name given again
// is neither judged nor stored again.
void judge_all(qc_counter *counters, const Entry *entries, std::size_t count, const Previous &previous,
	       qc::TextBuffer &line) {
	std::size_t next_stored = 0;
	for (std::size_t i = 0; i < count; ++i) {
		const Entry &entry = entries[i];
		qc_counter &counter = counters[entry.position];
		counter.increase = counter.elapsed = 0;
		counter.rate = 0;
		if (i > 0 && entries[i - 1].name == entry.name) {
			counter.reason = QC_RATE_DUPLICATE;
			continue;
		}
		append_reading(line, entry);
		const Entry *stored = find_stored(previous.stored, next_stored, entry.name);
		if (previous.general != QC_RATE_OK && previous.general != QC_RATE_NO_PREVIOUS) {
			counter.reason = previous.general;
		} else if (stored == nullptr) {
			counter.reason = QC_RATE_NO_PREVIOUS;
		} else {
			judge(counter, stored->value, previous.elapsed);
		}
	}
}

} // namespace

extern "C" {

void qc_counters_update(const char *keyname, int data_version, time_t reading_time, qc_counter *counters,
			size_t count) {
	check_readings(counters, count);
	long long now = reading_time != 0 ? reading_time : std::time(nullptr);
	qc::TextBuffer names;
	MallocArray<Entry> entries = sorted_readings(counters, count, names);

	vx_enable_state(keyname, layout_version);
	state_data *data = qc::read_state_or_end("qc_counters_update");
	Stored stored = read_stored(stored_line(data));
	const Previous previous = previous_readings(data, stored, data_version, now);

	qc::TextBuffer line;
	line.appendf("%.*s %d %lld", static_cast<int>(marker.size()), marker.data(), data_version, now);
	judge_all(counters, entries.get(), count, previous, line);
	char *text = line.release();
	vx_state_write_string(0, text);
	std::free(text);
}

const char *qc_rate_reason_text(qc_rate_reason reason) {
	switch (reason) {
		QC_RATE_REASONS(QC_ENUM_TEXT_CASE)
	}
	return "unknown reason";
}

} // extern "C"
