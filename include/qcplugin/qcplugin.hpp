// The C++ interface of qcplugin: the C interface with owned texts, typed
// values and results instead of borrowed pointers, int states and fatal ends.
//
// Header-only and inline over the C functions, so it adds no exported name
// and works with a static or a shared library alike. It throws nothing
// itself and compiles with and without -fno-exceptions; the standard
// containers it uses may still throw std::bad_alloc, which qc::run turns
// into an UNKNOWN result like any other escaping exception.
//
// Handles and values. qc::Check, qc::Subcheck, qc::Record, qc::Options and
// qc::LogTail are handles: every copy of one, and one moved from too, names
// the same object, which lives while a handle (or, for a subcheck or record,
// its parent) holds it. So a subcheck or record may be filled before or after
// it is added, and the check renders what the handles show at the time of
// rendering. The others (qc::Value, qc::Range, qc::Thresholds, qc::Parsed,
// qc::Counter, qc::Option, qc::CommandLine, ...) are values: a copy stands
// alone, and one moved from may be assigned to or destroyed, as in the
// standard library. A qc::Check owns everything it shows: texts are copied in
// as std::string.
//
// Fail loud. Reading the value of a failed qc::Parsed ends the plugin UNKNOWN
// with its reason; results that must not be dropped are [[nodiscard]]; and a
// member that hands out a view into its object (a std::string_view, a span, a
// C record borrowing its texts) cannot be called on a temporary, so no view
// outlives what it shows. On a temporary a text comes back as a copy.
//
//   int main(int argc, char **argv) {
//       return qc::run([&] {
//           qc::Check check;
//           qc::Subcheck disk{"/ is 81.5% full"};
//           check.add(disk);
//           qc::Record used{"used", 81.5, "%"};
//           disk.state(used.apply(qc::Thresholds{qc::Range::at_most(80), qc::Range::at_most(90)}));
//           disk.add(used);
//           check.exit();
//       });
//   }
#ifndef QCPLUGIN_QCPLUGIN_HPP
#define QCPLUGIN_QCPLUGIN_HPP

#include <array>
#include <cerrno>
#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__cpp_exceptions)
#include <exception>
#endif

#include <qcplugin/context.h>
#include <qcplugin/counters.h>
#include <qcplugin/log_tail.h>
#include <qcplugin/options.h>
#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/retention.h>
#include <qcplugin/states.h>
#include <qcplugin/timeout.h>
#include <qcplugin/tree_text.h>
#include <qcplugin/units.h>
// QCPLUGIN_VERSION, for the version of a plugin's command line.
#include <qcplugin/version.h>

namespace qc {

// ---------------------------------------------------------------------------
// States

// The five result states; the values are those of the C states and the exit
// statuses of a plugin.
enum class State : unsigned int { ok = STATE_OK, warning = STATE_WARNING, critical = STATE_CRITICAL, unknown = STATE_UNKNOWN, dependent = STATE_DEPENDENT };

[[nodiscard]] constexpr qc_state_enum to_c(State state) noexcept { return static_cast<qc_state_enum>(state); }

// The C state as it is: values outside the five are kept, as the C side keeps
// them, and name() calls them "UNKNOWN".
[[nodiscard]] constexpr State from_c(qc_state_enum state) noexcept { return static_cast<State>(state); }

// The exit status of a plugin ending in `state`.
[[nodiscard]] constexpr int exit_status(State state) noexcept { return static_cast<int>(state); }

// "OK", "WARNING", "CRITICAL", "UNKNOWN" or "DEPENDENT".
[[nodiscard]] inline std::string_view name(State state) noexcept { return state_text(exit_status(state)); }

// The state of a name ("ok", "Warning", ...) or of "0" to "3"; none for any
// other text, one holding a NUL byte included ("ok\0x" is not "ok").
[[nodiscard]] inline std::optional<State> parse_state(std::string_view text) {
	const int state = text.find('\0') == std::string_view::npos ? qc_translate_state(std::string(text).c_str()) : -1;
	if (state < 0) {
		return std::nullopt;
	}
	return static_cast<State>(state);
}

// The more severe state, in the order OK < DEPENDENT < UNKNOWN < WARNING <
// CRITICAL.
[[nodiscard]] inline State worst(State a, State b) noexcept { return from_c(max_state_alt(to_c(a), to_c(b))); }

// ---------------------------------------------------------------------------
// Ending the plugin

namespace detail {
// One line: "|" and control bytes become blanks, as in every output text, so
// a message cannot add a line or performance data.
inline std::string one_line(std::string_view text) {
	std::string line(text);
	for (char &c : line) {
		const auto byte = static_cast<unsigned char>(c);
		if (byte < 0x20 || byte == 0x7f || c == '|') {
			c = ' ';
		}
	}
	return line;
}

// Ends the plugin for a fault of its author, as the C side does for a broken
// precondition: "qcplugin.hpp - OPERATION: TEXT" and status 3. The text is
// written as one line, since a reason may quote what the plugin read.
[[noreturn]] inline void author_fault(const char *operation, std::string_view text) {
	die(STATE_UNKNOWN, "qcplugin.hpp - %s: %s\n", operation, one_line(text).c_str());
}
} // namespace detail

// Ends the plugin with "UNKNOWN - " and `message` as one line ("|" and
// control bytes written as blanks, as in every output text, so the message
// may quote what the plugin read) and status 3.
[[noreturn]] inline void exit_unknown(std::string_view message) {
	die(STATE_UNKNOWN, "UNKNOWN - %s\n", detail::one_line(message).c_str());
}

// ---------------------------------------------------------------------------
// Results of parsing

// A parsed value, or the reason the text holds none; the names are those of
// std::expected. A value: copies stand alone. No exception: test it
// (has_value(), or as a bool) before use. Reading the value of a failure
// (value(), *, ->) ends the plugin with "qcplugin.hpp - Parsed::value: " and
// the reason, status 3, so a fault is never read as a default value.
// value_or_exit() ends it as a fault of the user would end it instead.
template <class T>
class [[nodiscard]] Parsed {
public:
	Parsed(T value) : value_(std::move(value)) {} // NOLINT(google-explicit-constructor)
	// A failure with `reason`; an empty reason reads "no reason given".
	static Parsed failure(std::string_view reason) {
		Parsed result;
		result.error_ = reason.empty() ? std::string_view{"no reason given"} : reason;
		return result;
	}

	[[nodiscard]] bool has_value() const noexcept { return value_.has_value(); }
	explicit operator bool() const noexcept { return has_value(); }
	[[nodiscard]] const T &value() const & { return checked(); }
	[[nodiscard]] T &value() & { return checked(); }
	// On a temporary the value is moved out, so no reference to it dangles.
	[[nodiscard]] T value() && { return std::move(checked()); }
	const T &operator*() const & { return checked(); }
	T &operator*() & { return checked(); }
	T operator*() && { return std::move(checked()); }
	const T *operator->() const & { return &checked(); }
	T *operator->() & { return &checked(); }
	// A member reached through a temporary result would outlive it.
	const T *operator->() const && = delete;
	[[nodiscard]] T value_or(T other) const & { return value_ ? *value_ : std::move(other); }
	[[nodiscard]] T value_or(T other) && { return value_ ? std::move(*value_) : std::move(other); }
	// The value, or ends the plugin with "UNKNOWN - CONTEXT: REASON" as one
	// line and status 3, as exit_unknown does:
	//   qc::read_file(path).value_or_exit("cannot read " + path)
	[[nodiscard]] const T &value_or_exit(std::string_view context) const & {
		exit_without_value(context);
		return *value_;
	}
	[[nodiscard]] T value_or_exit(std::string_view context) && {
		exit_without_value(context);
		return std::move(*value_);
	}
	// The reason; empty when a value was read.
	[[nodiscard]] const std::string &error() const & noexcept { return error_; }
	[[nodiscard]] std::string error() && { return std::move(error_); }

private:
	Parsed() = default;
	const T &checked() const {
		if (!value_) {
			detail::author_fault("Parsed::value", error_);
		}
		return *value_;
	}
	T &checked() { return const_cast<T &>(std::as_const(*this).checked()); } // NOLINT(cppcoreguidelines-pro-type-const-cast)
	void exit_without_value(std::string_view context) const {
		if (!value_) {
			exit_unknown(std::string(context) + ": " + error_);
		}
	}
	std::optional<T> value_;
	std::string error_;
};

// ---------------------------------------------------------------------------
// Values, ranges and thresholds

// A number of performance data: a 64-bit integer or a double, chosen by the
// argument's type. Integers are never narrowed: every signed integer and
// every unsigned one up to INT64_MAX is kept exactly; an unsigned 64-bit
// count beyond that cannot be an integer of the record text and becomes the
// nearest double. bool and long double are refused at compile time.
class Value {
public:
	template <std::signed_integral T>
	constexpr Value(T value) noexcept { // NOLINT(google-explicit-constructor)
		value_.type = PD_TYPE_INT;
		value_.pd_int = value;
	}
	template <std::unsigned_integral T>
	constexpr Value(T value) noexcept { // NOLINT(google-explicit-constructor)
		if (value <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
			value_.type = PD_TYPE_INT;
			value_.pd_int = static_cast<long long>(value);
		} else {
			value_.type = PD_TYPE_DOUBLE;
			value_.pd_double = static_cast<double>(value);
		}
	}
	constexpr Value(double value) noexcept { // NOLINT(google-explicit-constructor)
		value_.type = PD_TYPE_DOUBLE;
		value_.pd_double = value;
	}
	constexpr Value(float value) noexcept : Value(static_cast<double>(value)) {} // NOLINT(google-explicit-constructor)
	Value(bool) = delete;
	Value(long double) = delete;
	// A C value with a type; one without type reads as the integer 0.
	[[nodiscard]] static Value from_c(qc_perfdata_value value) noexcept {
		Value result{0};
		if (value.type == PD_TYPE_INT || value.type == PD_TYPE_DOUBLE) {
			result.value_ = value;
		}
		return result;
	}

	[[nodiscard]] constexpr bool is_integer() const noexcept { return value_.type == PD_TYPE_INT; }
	[[nodiscard]] constexpr std::int64_t integer() const noexcept { return value_.pd_int; }
	[[nodiscard]] constexpr double number() const noexcept { return is_integer() ? static_cast<double>(value_.pd_int) : value_.pd_double; }
	[[nodiscard]] constexpr const qc_perfdata_value &c() const noexcept { return value_; }
	// "%lli" for an integer, "%f" for a double, as the record text has it.
	[[nodiscard]] std::string text() const;

private:
	qc_perfdata_value value_{};
};

// A range of values, which alerts outside its bounds or, inverted, inside.
class Range {
public:
	// Alerts below `start` or above `end` ("start:end").
	[[nodiscard]] static Range between(Value start, Value end) noexcept {
		Range r;
		r.range_ = set_range_end_c(set_range_start_c(r.range_, start), end);
		return r;
	}
	// Alerts above `end` ("~:end").
	[[nodiscard]] static Range at_most(Value end) noexcept {
		Range r;
		r.range_.start_infinity = true;
		r.range_ = set_range_end_c(r.range_, end);
		return r;
	}
	// Alerts below `start` ("start:").
	[[nodiscard]] static Range at_least(Value start) noexcept {
		Range r;
		r.range_ = set_range_start_c(r.range_, start);
		r.range_.end_infinity = true;
		return r;
	}
	// A range text read strictly: "10", "10:", "~:10", "10:20", "@10:20".
	[[nodiscard]] static Parsed<Range> parse(std::string_view text) {
		qc_range range{};
		const qc_range_fault fault = qc_parse_range_strict_n(text.data(), text.size(), &range);
		if (fault != QC_RANGE_OK) {
			return Parsed<Range>::failure(qc_range_fault_text(fault));
		}
		return Range{range};
	}
	// The range "0": from 0 to 0, alerting outside.
	Range() noexcept {
		range_.start = qc_pd_int(0);
		range_.end = qc_pd_int(0);
	}
	// A C range whose finite bounds carry a type.
	explicit Range(const qc_range &range) noexcept : range_(range) {}

	// The same bounds, alerting inside instead of outside or back ("@").
	[[nodiscard]] Range inverted() const noexcept {
		Range r = *this;
		r.range_.alert_on = !r.range_.alert_on;
		return r;
	}
	[[nodiscard]] bool alerts(Value value) const noexcept { return qc_check_range(value.c(), &range_); }
	// In the syntax range texts are read in.
	[[nodiscard]] std::string text() const;
	[[nodiscard]] const qc_range &c() const noexcept { return range_; }

private:
	static qc_range set_range_start_c(const qc_range &r, Value v) noexcept {
		return v.is_integer() ? set_range_start_int(r, v.integer()) : set_range_start_double(r, v.number());
	}
	static qc_range set_range_end_c(const qc_range &r, Value v) noexcept {
		return v.is_integer() ? set_range_end_int(r, v.integer()) : set_range_end_double(r, v.number());
	}
	qc_range range_{};
};

// A warning and a critical range; a side without range never alerts.
struct Thresholds {
	std::optional<Range> warning;
	std::optional<Range> critical;

	// CRITICAL when the critical range alerts, else WARNING when the warning
	// range does, else OK.
	[[nodiscard]] State judge(Value value) const noexcept {
		qc_range warn = warning ? warning->c() : qc_range{};
		qc_range crit = critical ? critical->c() : qc_range{};
		const qc_thresholds pair{warning ? &warn : nullptr, critical ? &crit : nullptr};
		return static_cast<State>(get_status2(value.c(), &pair));
	}

	// Both texts read strictly; a side given as std::nullopt is not set. The
	// reason names the side: "warning: the end is below the start".
	[[nodiscard]] static Parsed<Thresholds> parse(std::optional<std::string_view> warning_text, std::optional<std::string_view> critical_text) {
		Thresholds pair;
		std::string reason;
		const auto read = [&reason](std::optional<std::string_view> text, std::optional<Range> &side, const char *label) {
			if (!text || !reason.empty()) {
				return;
			}
			Parsed<Range> range = Range::parse(*text);
			if (range) {
				side = *range;
			} else {
				reason = label + range.error();
			}
		};
		read(warning_text, pair.warning, "warning: ");
		read(critical_text, pair.critical, "critical: ");
		if (!reason.empty()) {
			return Parsed<Thresholds>::failure(reason);
		}
		return pair;
	}
};

// ---------------------------------------------------------------------------
// Performance data

namespace detail {
struct RecordData {
	std::string label;
	std::string unit;
	Value value;
	std::optional<Value> min;
	std::optional<Value> max;
	Thresholds thresholds;
};
} // namespace detail

// One labelled measurement: a value, its unit, optional minimum and maximum,
// and the ranges it was judged against. A handle, as a subcheck is: copies
// and moves name the same record, and a subcheck that holds it renders it as
// it is then, changes after adding included.
class Record {
public:
	Record(std::string label, Value value, std::string unit = {})
		: data_(std::make_shared<detail::RecordData>(
			  detail::RecordData{std::move(label), std::move(unit), value, std::nullopt, std::nullopt, {}})) {}
	// Declared, so that moving copies the handle and the record moved from
	// still names the same record.
	Record(const Record &) = default;
	Record &operator=(const Record &) = default;
	~Record() = default;

	Record &value(Value value) noexcept { data_->value = value; return *this; }
	// Empty for none.
	Record &unit(std::string unit) { data_->unit = std::move(unit); return *this; }
	Record &min(Value min) noexcept { data_->min = min; return *this; }
	Record &max(Value max) noexcept { data_->max = max; return *this; }
	Record &warning(std::optional<Range> range) noexcept { data_->thresholds.warning = range; return *this; }
	Record &critical(std::optional<Range> range) noexcept { data_->thresholds.critical = range; return *this; }
	Record &thresholds(const Thresholds &pair) noexcept { data_->thresholds = pair; return *this; }
	// Sets the pair and judges the value against it in one step, so the same
	// ranges are written and judged.
	[[nodiscard]] State apply(const Thresholds &pair) noexcept {
		data_->thresholds = pair;
		return pair.judge(data_->value);
	}

	[[nodiscard]] const std::string &label() const & noexcept { return data_->label; }
	[[nodiscard]] std::string label() const && { return data_->label; }
	[[nodiscard]] const std::string &unit() const & noexcept { return data_->unit; }
	[[nodiscard]] std::string unit() const && { return data_->unit; }
	[[nodiscard]] Value value() const noexcept { return data_->value; }
	[[nodiscard]] std::optional<Value> min() const noexcept { return data_->min; }
	[[nodiscard]] std::optional<Value> max() const noexcept { return data_->max; }
	[[nodiscard]] Thresholds thresholds() const noexcept { return data_->thresholds; }

	// A C record borrowing this record's texts: valid while it lives
	// unchanged, so not to be had from a temporary.
	[[nodiscard]] qc_perfdata c() const & noexcept {
		const detail::RecordData &data = *data_;
		qc_perfdata record = perfdata_init();
		record.label = data.label.c_str();
		record.uom = data.unit.empty() ? nullptr : data.unit.c_str();
		record.value = data.value.c();
		record.warn_present = data.thresholds.warning.has_value();
		if (data.thresholds.warning) {
			record.warn = data.thresholds.warning->c();
		}
		record.crit_present = data.thresholds.critical.has_value();
		if (data.thresholds.critical) {
			record.crit = data.thresholds.critical->c();
		}
		record.min_present = data.min.has_value();
		if (data.min) {
			record.min = data.min->c();
		}
		record.max_present = data.max.has_value();
		if (data.max) {
			record.max = data.max->c();
		}
		return record;
	}
	qc_perfdata c() const && = delete;
	// label=value[unit];[warn];[crit];[min][;max], made safe as every record.
	[[nodiscard]] std::string text() const;

private:
	std::shared_ptr<detail::RecordData> data_;
};

// ---------------------------------------------------------------------------
// Texts

namespace detail {
// Takes over a text the C side allocated.
inline std::string adopt(char *text) {
	std::string result = text != nullptr ? std::string(text) : std::string();
	std::free(text); // NOLINT(cppcoreguidelines-no-malloc)
	return result;
}

inline std::string vformat(const char *format, std::va_list arguments) QC_PRINTF(1, 0);
inline std::string vformat(const char *format, std::va_list arguments) {
	std::va_list measuring;
	va_copy(measuring, arguments);
	const int length = std::vsnprintf(nullptr, 0, format, measuring);
	va_end(measuring);
	if (length <= 0) {
		return {};
	}
	std::string text(static_cast<std::size_t>(length), '\0');
	std::vsnprintf(text.data(), text.size() + 1, format, arguments);
	return text;
}
} // namespace detail

// The text printf would write, as a std::string: for outputs, summaries and
// labels composed at run time. Formats as vsnprintf does, the locale's
// decimal point included; an encoding fault gives the empty text.
// A C variadic function on purpose: the compiler checks its format and
// arguments as printf's (QC_PRINTF), which a parameter pack would not get.
[[nodiscard]] inline std::string format(const char *format, ...) QC_PRINTF(1, 2);
inline std::string format(const char *format, ...) { // NOLINT(cert-dcl50-cpp)
	std::va_list arguments;
	va_start(arguments, format);
	std::string text = detail::vformat(format, arguments);
	va_end(arguments);
	return text;
}

inline std::string Value::text() const { return detail::adopt(pd_value_to_string(value_)); }
inline std::string Range::text() const { return detail::adopt(qc_range_to_string(range_)); }
inline std::string Record::text() const { return detail::adopt(pd_to_string(c())); }

// ---------------------------------------------------------------------------
// The result tree

enum class Format : unsigned int { classic = CLASSIC_FORMAT, icinga2 = ICINGA2_FORMAT, summary_only = SUMMARY_ONLY };

class Check;
class Subcheck;

namespace detail {
// Which subchecks hang together, so that adding a subcheck below one of its
// own descendants is seen in near-constant time: a union-find over shared
// groups: a subcheck gets one with its first child, and a childless
// subcheck joins its parent's. Union by size keeps the chains short, so releasing them never
// nests deeply.
struct Group {
	std::shared_ptr<Group> merged_into;
	std::size_t size = 1;
};

inline std::shared_ptr<Group> representative(std::shared_ptr<Group> &start) {
	std::shared_ptr<Group> top = start;
	while (top->merged_into) {
		top = top->merged_into;
	}
	for (std::shared_ptr<Group> g = start; g != top;) {
		std::shared_ptr<Group> next = g->merged_into;
		g->merged_into = top;
		g = std::move(next);
	}
	start = top;
	return top;
}

struct Node {
	std::string output;
	State state = State::ok;
	State default_state = State::unknown;
	bool state_set = false;
	bool has_parent = false;
	std::vector<Record> records;
	std::vector<std::shared_ptr<Node>> children;
	std::shared_ptr<Group> group; // null while the node stands alone

	Node() = default;
	Node(const Node &) = delete;
	Node &operator=(const Node &) = delete;
	// Releases a deep chain of subchecks without nesting a destructor call
	// per level: children that only this node holds are taken apart here.
	~Node() {
		std::vector<std::shared_ptr<Node>> pending = std::move(children);
		while (!pending.empty()) {
			std::shared_ptr<Node> node = std::move(pending.back());
			pending.pop_back();
			if (node.use_count() == 1) {
				for (std::shared_ptr<Node> &child : node->children) {
					pending.push_back(std::move(child));
				}
				node->children.clear();
			}
		}
	}
};

inline void attach(Node &parent, const std::shared_ptr<Node> &child, const char *operation) {
	if (child->has_parent) {
		author_fault(operation, "the subcheck was added before");
	}
	if (child.get() == &parent) {
		author_fault(operation, "a subcheck cannot hold itself");
	}
	// The child has no parent, so the two are in one group only when the
	// parent lies below the child.
	if (!parent.group) {
		parent.group = std::make_shared<Group>();
	}
	if (child->group) {
		std::shared_ptr<Group> below = representative(child->group);
		std::shared_ptr<Group> above = representative(parent.group);
		if (below == above) {
			author_fault(operation, "a subcheck cannot hold its own parent");
		}
		if (below->size > above->size) {
			std::swap(below, above);
		}
		below->merged_into = above;
		above->size += below->size;
	} else {
		child->group = parent.group;
	}
	child->has_parent = true;
	parent.children.push_back(child);
}

// Visits the subtree below `top` depth first without recursion: enter(node)
// on the way down, leave(node) once all its children are left.
template <class Enter, class Leave>
void walk(const Node &top, Enter &&enter, Leave &&leave) {
	struct Frame {
		const Node *node;
		std::size_t next;
	};
	std::vector<Frame> stack;
	for (const std::shared_ptr<Node> &first : top.children) {
		enter(*first);
		stack.push_back({first.get(), 0});
		while (!stack.empty()) {
			Frame &frame = stack.back();
			if (frame.next < frame.node->children.size()) {
				const Node &child = *frame.node->children[frame.next++];
				enter(child);
				stack.push_back({&child, 0});
			} else {
				const Node &done = *frame.node;
				stack.pop_back();
				leave(done);
			}
		}
	}
}

// The computed states of the subtree below `top`, combined as
// qc_compute_subcheck_state combines them, given `start` for `top` itself.
inline State combined_state(const Node &top, State start) {
	std::vector<State> states{start};
	walk(
		top, [&](const Node &node) { states.push_back(node.default_state); },
		[&](const Node &node) {
			const State computed = node.state_set ? node.state : states.back();
			states.pop_back();
			states.back() = worst(states.back(), computed);
		});
	return states.back();
}

// The C tree of the nodes below `top`, borrowing their texts: valid while the
// nodes live unchanged. Each call makes new C nodes, which the C side keeps
// until the process ends.
inline qc_subcheck build(const Node &top) {
	std::vector<qc_subcheck> stack(1, qc_subcheck_init());
	walk(
		top,
		[&](const Node &node) {
			qc_subcheck sc = qc_subcheck_init();
			sc.output = node.output.c_str();
			sc = qc_set_subcheck_default_state(sc, to_c(node.default_state));
			if (node.state_set) {
				sc = qc_set_subcheck_state(sc, to_c(node.state));
			}
			for (const Record &record : node.records) {
				qc_add_perfdata_to_subcheck(&sc, record.c());
			}
			stack.push_back(sc);
		},
		[&](const Node &) {
			const qc_subcheck done = stack.back();
			stack.pop_back();
			qc_add_subcheck_to_subcheck(&stack.back(), done);
		});
	return stack.back();
}
} // namespace detail

// A subcheck: an output text, a state, records and child subchecks. A handle:
// copies and moves name the same subcheck, and the parent it is added to
// keeps it alive. A subcheck is added to one parent, once; adding it again,
// or below itself, ends the plugin with UNKNOWN and a line naming the fault.
class Subcheck {
public:
	explicit Subcheck(std::string output = {}) : node_(std::make_shared<detail::Node>()) { node_->output = std::move(output); }
	// Declared, so that moving copies the handle and the subcheck moved from
	// still names the same subcheck.
	Subcheck(const Subcheck &) = default;
	Subcheck &operator=(const Subcheck &) = default;
	~Subcheck() = default;

	Subcheck &output(std::string output) { node_->output = std::move(output); return *this; }
	// The state it shows, whatever its children show.
	Subcheck &state(State state) noexcept { node_->state = state; node_->state_set = true; return *this; }
	// The state it shows, combined with its children's, while no state is set.
	Subcheck &default_state(State state) noexcept { node_->default_state = state; return *this; }
	Subcheck &add(const Subcheck &child) { detail::attach(*node_, child.node_, "Subcheck::add"); return *this; }
	// Holds the record itself: later changes to it are rendered too.
	Subcheck &add(const Record &record) { node_->records.push_back(record); return *this; }

	[[nodiscard]] const std::string &output() const & noexcept { return node_->output; }
	[[nodiscard]] std::string output() const && { return node_->output; }
	// Its explicit state, else its default state combined with the computed
	// states of its children.
	[[nodiscard]] State computed_state() const { return node_->state_set ? node_->state : detail::combined_state(*node_, node_->default_state); }
	[[nodiscard]] std::span<const Record> records() const & noexcept { return node_->records; }
	std::span<const Record> records() const && = delete;
	[[nodiscard]] std::size_t children() const noexcept { return node_->children.size(); }

private:
	friend class Check;
	std::shared_ptr<detail::Node> node_;
};

namespace detail {
struct CheckData {
	Node root;
	std::optional<std::string> summary;
	Format format = Format::icinga2;
};
} // namespace detail

// The top of a result tree: its subchecks, summary and layout. A handle:
// copies and moves name the same check, summary and layout included.
class Check {
public:
	Check() : data_(std::make_shared<detail::CheckData>()) {}
	// Declared, so that moving copies the handle and the check moved from
	// still names the same check.
	Check(const Check &) = default;
	Check &operator=(const Check &) = default;
	~Check() = default;

	Check &add(const Subcheck &subcheck) { detail::attach(data_->root, subcheck.node_, "Check::add"); return *this; }
	// Replaces the counts on the first line.
	Check &summary(std::string summary) { data_->summary = std::move(summary); return *this; }
	Check &format(Format format) noexcept { data_->format = format; return *this; }

	[[nodiscard]] const std::optional<std::string> &summary() const & noexcept { return data_->summary; }
	[[nodiscard]] std::optional<std::string> summary() const && { return data_->summary; }
	[[nodiscard]] Format format() const noexcept { return data_->format; }
	// OK combined with the states of the subchecks; UNKNOWN without any.
	[[nodiscard]] State state() const {
		return data_->root.children.empty() ? State::unknown : detail::combined_state(data_->root, State::ok);
	}

	// The C check of this tree, borrowing its texts: valid while the check
	// lives unchanged, so not to be had from a temporary.
	[[nodiscard]] qc_check c() const & {
		qc_check check = qc_check_init();
		check.format = static_cast<qc_output_format>(data_->format);
		check.summary = data_->summary ? data_->summary->c_str() : nullptr;
		check.subchecks = detail::build(data_->root).subchecks;
		return check;
	}
	qc_check c() const && = delete;
	// The text qc_fmt_output renders, without the newline qc_print_output adds.
	[[nodiscard]] std::string render() const { return detail::adopt(qc_fmt_output(c())); }
	// The texts of qc_output_json and qc_output_openmetrics.
	[[nodiscard]] std::string json() const { return detail::adopt(qc_output_json(c())); }
	[[nodiscard]] std::string openmetrics() const { return detail::adopt(qc_output_openmetrics(c())); }
	void print() const { qc_print_output(c()); }
	// Prints the result and ends the process with its state.
	[[noreturn]] void exit() const { qc_exit(c()); }

private:
	std::shared_ptr<detail::CheckData> data_;
};

// ---------------------------------------------------------------------------
// The toolkit: options, timeout, units

// One option of a plugin's command line, declared by its kind and named
// steps in any order, as a constant:
//   qc::Option::range("warning", 'w').repeatable().help("WARNING when ...")
// It makes the qc_option of <qcplugin/options.h>, so help, faults and values
// are those of the C table. The texts are borrowed: give literals.
class Option {
	// Defined before its first use, which clang needs to evaluate it in a
	// constant expression.
	template <class Field, class Value>
	constexpr Option with(Field qc_option::*field, Value value) const noexcept {
		Option changed = *this;
		changed.option_.*field = value;
		return changed;
	}

public:
	// A flag, counted each time it is given.
	[[nodiscard]] static constexpr Option flag(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_NONE}; }
	// Any text, the empty one included.
	[[nodiscard]] static constexpr Option text(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_TEXT}; }
	// A decimal integer of 64 bits; read with Options::integer.
	[[nodiscard]] static constexpr Option integer(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_INTEGER}; }
	// A finite decimal number; read with Options::number.
	[[nodiscard]] static constexpr Option number(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_NUMBER}; }
	// A range read strictly; read with Options::range.
	[[nodiscard]] static constexpr Option range(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_RANGE}; }
	// Bytes ("10G"); read with Options::bytes.
	[[nodiscard]] static constexpr Option size(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_SIZE}; }
	// Seconds ("5m"); read with Options::seconds.
	[[nodiscard]] static constexpr Option duration(const char *name, char letter = 0) noexcept { return {name, letter, QC_OPTION_DURATION}; }

	// May be given more than once; a range option then takes lists too.
	[[nodiscard]] constexpr Option repeatable() const noexcept { return with(&qc_option::repeatable, true); }
	// Must be given, on the command line or in the extra-opts file.
	[[nodiscard]] constexpr Option required() const noexcept { return with(&qc_option::required, true); }
	// Read as the argument when the option is not given.
	[[nodiscard]] constexpr Option default_text(const char *text) const noexcept { return with(&qc_option::default_text, text); }
	// The line --help shows.
	[[nodiscard]] constexpr Option help(const char *text) const noexcept { return with(&qc_option::help, text); }
	// The argument's name in --help, in place of the kind's ("RANGE").
	[[nodiscard]] constexpr Option argument(const char *name) const noexcept { return with(&qc_option::argument, name); }

	[[nodiscard]] constexpr const qc_option &c() const noexcept { return option_; }

private:
	constexpr Option(const char *name, char letter, qc_option_kind kind) noexcept {
		option_.name = name;
		option_.letter = letter;
		option_.kind = kind;
	}
	qc_option option_{};
};

// A plugin's command line: its name, version and options, then named steps
// in any order, as a constant at namespace scope:
//   constexpr qc::CommandLine command_line = qc::CommandLine{"check_x", "1.0",
//           qc::Option::text("file", 'f').help("read PATH")}
//       .description("Checks x.").thresholds();
// The C command line it makes (c()) points into it, so it must outlive the
// options parsed with it; Options::parse takes no temporary one.
template <std::size_t N>
class CommandLine {
	// Defined before their first use, as Option::with.
	template <class Field, class Value>
	constexpr CommandLine with(Field qc_command_line::*field, Value value) const noexcept {
		CommandLine changed = *this;
		changed.line_.*field = value;
		return changed;
	}
	[[nodiscard]] constexpr CommandLine standard(unsigned int flags) const noexcept {
		return with(&qc_command_line::standard, line_.standard | flags);
	}

public:
	template <class... Options>
		requires(sizeof...(Options) == N && (std::same_as<Options, Option> && ...))
	constexpr CommandLine(const char *name, const char *version, Options... options) noexcept : table_{options.c()..., qc_option{}} {
		line_.name = name;
		line_.version = version;
	}

	// What the plugin checks, for --help; each "\n" starts a line.
	[[nodiscard]] constexpr CommandLine description(const char *text) const noexcept { return with(&qc_command_line::description, text); }
	// -w/--warning and -c/--critical, ranges read by Options::thresholds.
	[[nodiscard]] constexpr CommandLine thresholds() const noexcept { return standard(QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL); }
	// Arms the timer with timeout_interval (10 s) even without -t.
	[[nodiscard]] constexpr CommandLine default_timeout() const noexcept { return standard(QC_OPTIONS_TIMEOUT); }
	// The arguments that are no options, as --help names them ("FILE...").
	[[nodiscard]] constexpr CommandLine operands(const char *name, bool required = false) const noexcept {
		return with(&qc_command_line::operands, name).with(&qc_command_line::operands_required, required);
	}

	// The C command line, pointing into this one.
	[[nodiscard]] constexpr qc_command_line c() const & noexcept {
		qc_command_line line = line_;
		line.options = table_.data();
		return line;
	}
	qc_command_line c() const && = delete;

private:
	std::array<qc_option, N + 1> table_;
	qc_command_line line_{};
};

template <class... Options>
CommandLine(const char *, const char *, Options...) -> CommandLine<sizeof...(Options)>;

namespace detail {
// A parse of the command line, with the C command line it reads when the
// plugin declared a qc::CommandLine.
struct ParsedOptions {
	qc_command_line command_line{};
	qc_options *options = nullptr;

	ParsedOptions() = default;
	ParsedOptions(const ParsedOptions &) = delete;
	ParsedOptions &operator=(const ParsedOptions &) = delete;
	~ParsedOptions() { qc_options_free(options); }
};
} // namespace detail

// The parsed command line of <qcplugin/options.h>, its values typed. A
// handle: copies and moves name the same options. Names are long option
// names; a name the command line does not know, or asking an option of
// another kind, ends the plugin, as in C.
class Options {
public:
	// Reads the command line and calls vx_init; ends the process for
	// --help, --version and any fault of the user, as qc_options_parse.
	// `command_line` must outlive the options, so a temporary is refused.
	template <std::size_t N>
	[[nodiscard]] static Options parse(const CommandLine<N> &command_line, int argc, char **argv) {
		Options parsed;
		parsed.parsed_->command_line = command_line.c();
		parsed.parsed_->options = qc_options_parse(&parsed.parsed_->command_line, argc, argv);
		return parsed;
	}
	template <std::size_t N>
	static Options parse(const CommandLine<N> &&, int, char **) = delete;
	// The same for a C command line with its table (C++ must write a C table's
	// fields in their declared order).
	[[nodiscard]] static Options parse(const qc_command_line &command_line, int argc, char **argv) {
		Options parsed;
		parsed.parsed_->options = qc_options_parse(&command_line, argc, argv);
		return parsed;
	}
	static Options parse(const qc_command_line &&, int, char **) = delete;
	// The help --help prints.
	template <std::size_t N>
	[[nodiscard]] static std::string help(const CommandLine<N> &command_line) {
		const qc_command_line line = command_line.c();
		return detail::adopt(qc_options_help(&line));
	}
	[[nodiscard]] static std::string help(const qc_command_line &command_line) { return detail::adopt(qc_options_help(&command_line)); }

	// Declared, so that moving copies the handle and the options moved from
	// still name the same options.
	Options(const Options &) = default;
	Options &operator=(const Options &) = default;
	~Options() = default;

	[[nodiscard]] std::size_t count(const char *name) const { return qc_option_count(get(), name); }
	// The last value's text; the view lives as long as the options.
	[[nodiscard]] std::optional<std::string_view> text(const char *name) const & {
		const char *text = qc_option_text(get(), name);
		return text != nullptr ? std::optional<std::string_view>{text} : std::nullopt;
	}
	std::optional<std::string_view> text(const char *) const && = delete;
	// The last value read, 0 when there is none, as in C.
	[[nodiscard]] std::int64_t integer(const char *name) const { return qc_option_integer(get(), name); }
	[[nodiscard]] double number(const char *name) const { return qc_option_number(get(), name); }
	[[nodiscard]] std::uint64_t bytes(const char *name) const { return qc_option_bytes(get(), name); }
	[[nodiscard]] double seconds(const char *name) const { return qc_option_seconds(get(), name); }
	[[nodiscard]] std::optional<Range> range(const char *name) const {
		const qc_range *range = qc_option_range(get(), name);
		return range != nullptr ? std::optional<Range>{Range{*range}} : std::nullopt;
	}
	// -w and -c, for a command line that asks for them.
	[[nodiscard]] Thresholds thresholds() const { return {range("warning"), range("critical")}; }

	// Every value in the order given (see qc_option_values), typed: texts
	// of any kind (empty for a flag), and the values read of the kind named.
	[[nodiscard]] std::vector<std::string_view> texts(const char *name) const & {
		return collect<std::string_view>(name, [](const qc_option_value &v) { return std::string_view{v.text != nullptr ? v.text : ""}; });
	}
	std::vector<std::string_view> texts(const char *) const && = delete;
	[[nodiscard]] std::vector<std::int64_t> integers(const char *name) const {
		(void)integer(name); // ends the process for an option of another kind
		return collect<std::int64_t>(name, [](const qc_option_value &v) { return std::int64_t{v.integer}; });
	}
	[[nodiscard]] std::vector<double> numbers(const char *name) const {
		(void)number(name);
		return collect<double>(name, [](const qc_option_value &v) { return v.number; });
	}
	[[nodiscard]] std::vector<Range> ranges(const char *name) const {
		(void)range(name);
		return collect<Range>(name, [](const qc_option_value &v) { return Range{v.range}; });
	}
	[[nodiscard]] std::vector<std::uint64_t> sizes(const char *name) const {
		(void)bytes(name);
		return collect<std::uint64_t>(name, [](const qc_option_value &v) { return std::uint64_t{v.bytes}; });
	}
	[[nodiscard]] std::vector<double> durations(const char *name) const {
		(void)seconds(name);
		return collect<double>(name, [](const qc_option_value &v) { return v.seconds; });
	}
	// The C records of the values, owned by the options.
	[[nodiscard]] std::span<const qc_option_value> values(const char *name) const & {
		std::size_t n = 0;
		const qc_option_value *values = qc_option_values(get(), name, &n);
		return {values, n};
	}
	std::span<const qc_option_value> values(const char *) const && = delete;
	// The operands, texts of argv.
	[[nodiscard]] std::span<const char *const> operands() const & {
		std::size_t n = 0;
		const char *const *operands = qc_option_operands(get(), &n);
		return {operands, n};
	}
	std::span<const char *const> operands() const && = delete;
	[[nodiscard]] const qc_options *c() const & noexcept { return get(); }
	const qc_options *c() const && = delete;

private:
	Options() : parsed_(std::make_shared<detail::ParsedOptions>()) {}
	[[nodiscard]] const qc_options *get() const noexcept { return parsed_->options; }
	template <class T, class Read>
	std::vector<T> collect(const char *name, Read read) const {
		std::vector<T> result;
		for (const qc_option_value &value : values(name)) {
			result.push_back(read(value));
		}
		return result;
	}
	std::shared_ptr<detail::ParsedOptions> parsed_;
};

// Arms the time limit of the whole run (0 disarms it); see <qcplugin/timeout.h>.
inline void timeout_start(unsigned int seconds) noexcept { qc_timeout_start(seconds); }

// Records what the plugin is doing now, for the timeout line. The text is
// copied into a tree text, which lives until the process ends, since the
// signal handler may read it at any moment; so record stages, not a counter.
inline void timeout_stage(std::string_view stage) {
	qc_timeout_stage(qc_tree_text("%.*s", static_cast<int>(stage.size()), stage.data()));
}
inline void timeout_stage() noexcept { qc_timeout_stage(nullptr); }

// Sizes and durations for people ("1.5 GiB", "3d 4h"). The texts live until
// the process ends, so the views stay valid.
[[nodiscard]] inline std::string_view format_bytes_iec(std::uint64_t bytes) { return qc_format_bytes_iec(bytes); }
[[nodiscard]] inline std::string_view format_bytes_si(std::uint64_t bytes) { return qc_format_bytes_si(bytes); }
[[nodiscard]] inline std::string_view format_duration(std::int64_t seconds) { return qc_format_duration(seconds); }
[[nodiscard]] inline std::string_view format_duration_ms(std::int64_t milliseconds) { return qc_format_duration_ms(milliseconds); }

namespace detail {
// Reads `text` with the C unit parser `parse`. A NUL byte is a character that
// no size or duration holds, where C would see the text end: at the start it
// leaves no number, after a number a unit that is not listed.
template <class Result, class CValue>
Parsed<Result> parse_unit(std::string_view text, qc_unit_fault (*parse)(const char *, CValue *)) {
	const std::size_t nul = text.find('\0');
	CValue value{};
	qc_unit_fault fault = parse(std::string(text.substr(0, nul)).c_str(), &value);
	if (nul != std::string_view::npos) {
		fault = nul == 0 ? QC_UNIT_NOT_A_NUMBER : fault == QC_UNIT_OK ? QC_UNIT_UNKNOWN_UNIT : fault;
	}
	if (fault != QC_UNIT_OK) {
		return Parsed<Result>::failure(qc_unit_fault_text(fault));
	}
	return Result{value};
}
} // namespace detail

// Sizes ("10G", "512KiB", "10GB") and durations ("90", "1h30m", "250ms") as
// people write them; a text holding a NUL byte is none ("10G\0x" is not 10G).
[[nodiscard]] inline Parsed<std::uint64_t> parse_size(std::string_view text) { return detail::parse_unit<std::uint64_t>(text, qc_parse_size); }
[[nodiscard]] inline Parsed<double> parse_duration(std::string_view text) { return detail::parse_unit<double>(text, qc_parse_duration); }

// The text of the file at `path` from its start to its end, or the system's
// reason it cannot be read ("No such file or directory"). A file of more than
// `limit` bytes is refused ("holds more than 65536 bytes"), so that a plugin
// never judges a part of what it meant to read; the files of /proc and /sys
// fit the default. A path holding a NUL byte is refused, since C would open
// the file its first part names. Blocks as fopen and fread do: record the
// stage first (timeout_stage).
[[nodiscard]] inline Parsed<std::string> read_file(std::string_view path, std::size_t limit = 65536) {
	if (path.find('\0') != std::string_view::npos) {
		return Parsed<std::string>::failure("the path holds a NUL byte");
	}
	std::FILE *file = std::fopen(std::string(path).c_str(), "r");
	if (file == nullptr) {
		return Parsed<std::string>::failure(std::strerror(errno));
	}
	std::string text;
	std::array<char, 4096> chunk{};
	for (std::size_t got = 0; text.size() <= limit && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
		text.append(chunk.data(), got);
	}
	const int fault = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
	std::fclose(file);
	if (fault != 0) {
		return Parsed<std::string>::failure(std::strerror(fault));
	}
	if (text.size() > limit) {
		return Parsed<std::string>::failure(format("holds more than %zu bytes", limit));
	}
	return text;
}

// ---------------------------------------------------------------------------
// Running a plugin

namespace detail {
template <class Body>
int run_body(Body &body) {
	using Result = std::invoke_result_t<Body &>;
	if constexpr (std::is_void_v<Result>) {
		body();
		// A body that neither exits nor returns a status printed no result.
		exit_unknown("the plugin ended without a result");
	} else if constexpr (std::is_same_v<Result, State>) {
		return exit_status(body());
	} else {
		static_assert(std::is_convertible_v<Result, int>, "the body returns an exit status, a qc::State or nothing");
		return body();
	}
}
} // namespace detail

// Runs the plugin's body: `return qc::run([&] { ... });` in main. A C++
// exception escaping it ends the plugin with "UNKNOWN - <what()>" (one line,
// made safe) and status 3, instead of an uncaught exception and no output.
// The body returns the exit status or a qc::State, or ends the process
// itself (Check::exit); one that returns nothing ends with UNKNOWN.
// Built with -fno-exceptions it just runs the body.
template <class Body>
int run(Body &&body) {
#if defined(__cpp_exceptions)
	try {
		return detail::run_body(body);
	} catch (const std::exception &fault) {
		exit_unknown(fault.what());
	} catch (...) {
		exit_unknown("unknown exception");
	}
#else
	return detail::run_body(body);
#endif
}

// ---------------------------------------------------------------------------
// Counters: rates between runs (see <qcplugin/counters.h>)

// Why a reading has a rate or none; the values of qc_rate_reason.
enum class RateReason : unsigned int {
	ok = QC_RATE_OK,
	no_previous = QC_RATE_NO_PREVIOUS,
	reset = QC_RATE_RESET,
	no_time = QC_RATE_NO_TIME,
	clock_backwards = QC_RATE_CLOCK_BACKWARDS,
	other_version = QC_RATE_OTHER_VERSION,
	duplicate = QC_RATE_DUPLICATE
};

// "no previous reading", "the counter went backwards" and the like.
[[nodiscard]] inline std::string_view rate_reason_text(RateReason reason) noexcept {
	return qc_rate_reason_text(static_cast<qc_rate_reason>(reason));
}

// How wide a counter is, so that going backwards can be read as a wrap.
enum class CounterWidth : unsigned int { no_wrap = QC_COUNTER_NO_WRAP, bits_32 = QC_COUNTER_32_BIT, bits_64 = QC_COUNTER_64_BIT };

// The growth of a counter since its stored reading.
struct Rate {
	std::uint64_t increase = 0;
	std::uint64_t elapsed = 1; // seconds, at least 1
	double per_second = 0;     // increase / elapsed
};

// One reading of a counter by name and, once counters_update has seen it,
// its rate or the reason it has none. The name is kept up to its first NUL
// byte, which is where the C side sees it end.
class Counter {
public:
	Counter(std::string name, std::uint64_t value, CounterWidth width = CounterWidth::no_wrap)
		: name_(std::move(name)), value_(value), width_(width) {}

	const std::string &name() const noexcept { return name_; }
	std::uint64_t value() const noexcept { return value_; }
	CounterWidth width() const noexcept { return width_; }
	// RateReason::no_previous until counters_update has run.
	RateReason reason() const noexcept { return reason_; }
	// The rate, or rate_reason_text(reason()) as the reason there is none.
	[[nodiscard]] Parsed<Rate> rate() const {
		if (reason_ != RateReason::ok) {
			return Parsed<Rate>::failure(rate_reason_text(reason_));
		}
		return rate_;
	}

private:
	friend void counters_update(std::span<Counter>, int, std::optional<std::string_view>, std::time_t);
	std::string name_;
	std::uint64_t value_;
	CounterWidth width_;
	RateReason reason_ = RateReason::no_previous;
	Rate rate_;
};

// Enables state retention with `key` (derived from the command line when
// none is given), sets the rate of every counter against the stored
// readings, and stores these readings, taken at `reading_time` (0 for now),
// in their place. Stored readings of another `data_version` give
// RateReason::other_version. Needs vx_init (Options::parse calls it); ends
// the process as qc_counters_update does.
inline void counters_update(std::span<Counter> counters, int data_version, std::optional<std::string_view> key = std::nullopt,
			    std::time_t reading_time = 0) {
	std::vector<qc_counter> readings;
	readings.reserve(counters.size());
	for (const Counter &counter : counters) {
		readings.push_back({.name = counter.name_.c_str(), .value = counter.value_, .width = static_cast<qc_counter_width>(counter.width_)});
	}
	const std::string key_text(key.value_or(std::string_view{}));
	qc_counters_update(key ? key_text.c_str() : nullptr, data_version, reading_time, readings.data(), readings.size());
	for (std::size_t i = 0; i < readings.size(); ++i) {
		counters[i].reason_ = static_cast<RateReason>(readings[i].reason);
		counters[i].rate_ = {readings[i].increase, readings[i].elapsed, readings[i].rate};
	}
}

// ---------------------------------------------------------------------------
// Log tails: the lines a log gained since the previous run (see
// <qcplugin/log_tail.h>)

// One line of a tail, without its line feed; the text belongs to the tail
// and stays valid until its next call to next(). It may hold NUL bytes.
struct LogLine {
	std::string_view text;
	bool cut = false; // longer than LogTail::max_line bytes, handed over cut to that length
};

namespace detail {
struct OpenTail {
	qc_log_tail *tail = nullptr;

	OpenTail() = default;
	OpenTail(const OpenTail &) = delete;
	OpenTail &operator=(const OpenTail &) = delete;
	~OpenTail() { close(); }
	void close() noexcept {
		if (tail != nullptr) {
			qc_log_tail_close(tail);
			tail = nullptr;
		}
	}
};
} // namespace detail

// An open tail, holding the key's lock until it is closed. A handle: copies
// and moves name the same tail, which closes when the last of them goes or
// on close(). Without commit() the next run reads the same lines again.
class LogTail {
public:
	// The longest line handed over whole.
	static constexpr std::size_t max_line = QC_LOG_TAIL_MAX_LINE;
	// Flag of open(): without stored state, read the log from its beginning.
	static constexpr unsigned int whole_first = QC_LOG_TAIL_WHOLE_FIRST;
	// Flag of open(): refuse a log that is a symbolic link.
	static constexpr unsigned int no_follow = QC_LOG_TAIL_NO_FOLLOW;

	// No tail: next() gives nothing, commit() does nothing.
	LogTail() noexcept = default;
	// Declared, so that moving copies the handle and the tail moved from
	// still names the same tail.
	LogTail(const LogTail &) = default;
	LogTail &operator=(const LogTail &) = default;
	~LogTail() = default;

	// Opens the log `path` and, where the stored state asks for it, the
	// rotated file `rotated_path`, as qc_log_tail_open does; the reason
	// when the log cannot be read ("No such file or directory", "not a
	// regular file", "a symbolic link", its owner changed). A path holding
	// a NUL byte is refused, since C would open the file its first part
	// names. Needs vx_enable_state; ends the process on the faults
	// qc_log_tail_open ends it on.
	[[nodiscard]] static Parsed<LogTail> open(std::string_view path, std::optional<std::string_view> rotated_path = std::nullopt,
						  unsigned int flags = 0) {
		constexpr std::string_view nul{"\0", 1};
		if (path.find(nul) != std::string_view::npos || (rotated_path && rotated_path->find(nul) != std::string_view::npos)) {
			return Parsed<LogTail>::failure("the path holds a NUL byte");
		}
		const std::string log(path);
		const std::string rotated(rotated_path.value_or(std::string_view{}));
		const char *failure = nullptr;
		qc_log_tail *tail = qc_log_tail_open(log.c_str(), rotated_path ? rotated.c_str() : nullptr, flags, &failure);
		if (tail == nullptr) {
			return Parsed<LogTail>::failure(failure != nullptr ? failure : "cannot be read");
		}
		LogTail opened;
		opened.open_ = std::make_shared<detail::OpenTail>();
		opened.open_->tail = tail;
		return opened;
	}

	// The next line, or none when the log holds no more; a read error of the
	// log ends the process. Its text lives in the tail, so a temporary tail
	// hands over none.
	[[nodiscard]] std::optional<LogLine> next() & {
		qc_log_line line{};
		if (!is_open() || !qc_log_tail_next(open_->tail, &line)) {
			return std::nullopt;
		}
		return LogLine{{line.text, line.length}, line.cut};
	}
	std::optional<LogLine> next() && = delete;
	// The bytes left for the next run when next() stopped at the run's
	// budget; 0 when it read to the end.
	[[nodiscard]] unsigned long long backlog() const { return is_open() ? qc_log_tail_backlog(open_->tail) : 0; }
	// Stores the place after the last line handed over, for the next run,
	// once the result is written (qc_output_write).
	void commit() {
		if (is_open()) {
			qc_log_tail_commit(open_->tail);
		}
	}
	// Closes the files and releases the lock, for every handle of the tail;
	// another tail with the same key may be opened after this.
	void close() noexcept {
		if (open_) {
			open_->close();
		}
	}
	[[nodiscard]] bool is_open() const noexcept { return open_ && open_->tail != nullptr; }

private:
	std::shared_ptr<detail::OpenTail> open_;
};

} // namespace qc

#endif
