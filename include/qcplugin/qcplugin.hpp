// The C++ interface of qcplugin: the C interface with owned texts, typed
// values and results instead of borrowed pointers, int states and fatal ends.
//
// Header-only and inline over the C functions, so it adds no exported name
// and works with a static or a shared library alike. It throws nothing
// itself and compiles with and without -fno-exceptions; the standard
// containers it uses may still throw std::bad_alloc, which qc::run turns
// into an UNKNOWN result like any other escaping exception.
//
// Ownership in one sentence: a qc::Check owns everything it shows. Texts are
// copied in as std::string, and a qc::Subcheck or qc::Record is a handle to
// what the check keeps alive once it is added, so either may be filled before
// or after it is added to its parent and the check renders what the handles
// show at the time of rendering.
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

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include <qcplugin/records.h>
#include <qcplugin/retention.h>
#include <qcplugin/states.h>
#include <qcplugin/strict_range.h>
#include <qcplugin/thresholds.h>
#include <qcplugin/timeout.h>
#include <qcplugin/tree_text.h>
#include <qcplugin/unit_parsing.h>
#include <qcplugin/units.h>

namespace qc {

// ---------------------------------------------------------------------------
// States

// The five result states; the values are those of the C states and the exit
// statuses of a plugin.
enum class State : unsigned int { ok = STATE_OK, warning = STATE_WARNING, critical = STATE_CRITICAL, unknown = STATE_UNKNOWN, dependent = STATE_DEPENDENT };

constexpr qc_state_enum to_c(State state) noexcept { return static_cast<qc_state_enum>(state); }

// The C state as it is: values outside the five are kept, as the C side keeps
// them, and name() calls them "UNKNOWN".
constexpr State from_c(qc_state_enum state) noexcept { return static_cast<State>(state); }

// The exit status of a plugin ending in `state`.
constexpr int exit_status(State state) noexcept { return static_cast<int>(state); }

// "OK", "WARNING", "CRITICAL", "UNKNOWN" or "DEPENDENT".
inline std::string_view name(State state) noexcept { return state_text(exit_status(state)); }

// The state of a name ("ok", "Warning", ...) or of "0" to "3"; none for any
// other text, one holding a NUL byte included ("ok\0x" is not "ok").
inline std::optional<State> parse_state(std::string_view text) {
	const int state = text.find('\0') == std::string_view::npos ? qc_translate_state(std::string(text).c_str()) : -1;
	if (state < 0) {
		return std::nullopt;
	}
	return static_cast<State>(state);
}

// The more severe state, in the order OK < DEPENDENT < UNKNOWN < WARNING <
// CRITICAL.
inline State worst(State a, State b) noexcept { return from_c(max_state_alt(to_c(a), to_c(b))); }

// ---------------------------------------------------------------------------
// Results of parsing

// A parsed value, or the reason the text holds none. No exception: test it
// before use. value() on a result without one gives a value-initialised T.
template <class T>
class Parsed {
public:
	Parsed(T value) : value_(std::move(value)) {} // NOLINT(google-explicit-constructor)
	static Parsed failure(std::string_view reason) {
		Parsed result;
		result.error_ = reason;
		return result;
	}

	bool has_value() const noexcept { return value_.has_value(); }
	explicit operator bool() const noexcept { return has_value(); }
	const T &value() const noexcept { return value_ ? *value_ : fallback_; }
	const T &operator*() const noexcept { return value(); }
	const T *operator->() const noexcept { return &value(); }
	// Mutable access, for values that are used up or moved out (a LogTail).
	T &value() noexcept { return value_ ? *value_ : fallback_; }
	T &operator*() noexcept { return value(); }
	T *operator->() noexcept { return &value(); }
	T value_or(T other) const { return value_ ? *value_ : std::move(other); }
	// Empty when a value was read.
	const std::string &error() const noexcept { return error_; }

private:
	Parsed() = default;
	std::optional<T> value_;
	T fallback_{};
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
	static Value from_c(qc_perfdata_value value) noexcept {
		Value result{0};
		if (value.type == PD_TYPE_INT || value.type == PD_TYPE_DOUBLE) {
			result.value_ = value;
		}
		return result;
	}

	constexpr bool is_integer() const noexcept { return value_.type == PD_TYPE_INT; }
	constexpr std::int64_t integer() const noexcept { return value_.pd_int; }
	constexpr double number() const noexcept { return is_integer() ? static_cast<double>(value_.pd_int) : value_.pd_double; }
	constexpr const qc_perfdata_value &c() const noexcept { return value_; }
	// "%lli" for an integer, "%f" for a double, as the record text has it.
	std::string text() const;

private:
	qc_perfdata_value value_{};
};

// A range of values, which alerts outside its bounds or, inverted, inside.
class Range {
public:
	// Alerts below `start` or above `end` ("start:end").
	static Range between(Value start, Value end) noexcept {
		Range r;
		r.range_ = set_range_end_c(set_range_start_c(r.range_, start), end);
		return r;
	}
	// Alerts above `end` ("~:end").
	static Range at_most(Value end) noexcept {
		Range r;
		r.range_.start_infinity = true;
		r.range_ = set_range_end_c(r.range_, end);
		return r;
	}
	// Alerts below `start` ("start:").
	static Range at_least(Value start) noexcept {
		Range r;
		r.range_ = set_range_start_c(r.range_, start);
		r.range_.end_infinity = true;
		return r;
	}
	// A range text read strictly: "10", "10:", "~:10", "10:20", "@10:20".
	static Parsed<Range> parse(std::string_view text) {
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
	Range inverted() const noexcept {
		Range r = *this;
		r.range_.alert_on = !r.range_.alert_on;
		return r;
	}
	bool alerts(Value value) const noexcept { return qc_check_range(value.c(), &range_); }
	// In the syntax range texts are read in.
	std::string text() const;
	const qc_range &c() const noexcept { return range_; }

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
	State judge(Value value) const noexcept {
		qc_range warn = warning ? warning->c() : qc_range{};
		qc_range crit = critical ? critical->c() : qc_range{};
		const qc_thresholds pair{warning ? &warn : nullptr, critical ? &crit : nullptr};
		return static_cast<State>(get_status2(value.c(), &pair));
	}

	// Both texts read strictly; a side given as std::nullopt is not set. The
	// reason names the side: "warning: the end is below the start".
	static Parsed<Thresholds> parse(std::optional<std::string_view> warning_text, std::optional<std::string_view> critical_text) {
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
// name the same record, and a subcheck that holds it renders it as it is
// then, changes after adding included.
class Record {
public:
	Record(std::string label, Value value, std::string unit = {})
		: data_(std::make_shared<detail::RecordData>(
			  detail::RecordData{std::move(label), std::move(unit), value, std::nullopt, std::nullopt, {}})) {}
	// Declared, so that a moved record is copied and stays usable.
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

	const std::string &label() const noexcept { return data_->label; }
	const std::string &unit() const noexcept { return data_->unit; }
	Value value() const noexcept { return data_->value; }
	std::optional<Value> min() const noexcept { return data_->min; }
	std::optional<Value> max() const noexcept { return data_->max; }
	const Thresholds &thresholds() const noexcept { return data_->thresholds; }

	// A C record borrowing this record's texts: valid while it lives unchanged.
	qc_perfdata c() const noexcept {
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
	// label=value[unit];[warn];[crit];[min][;max], made safe as every record.
	std::string text() const;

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
inline std::string format(const char *format, ...) QC_PRINTF(1, 2);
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

// Ends the plugin for a fault of its author, as the C side does for a broken
// precondition: the tree it built is not the one it meant.
[[noreturn]] inline void tree_fault(const char *operation, const char *text) {
	die(STATE_UNKNOWN, "qcplugin.hpp - %s: %s\n", operation, text);
}

inline void attach(Node &parent, const std::shared_ptr<Node> &child, const char *operation) {
	if (child->has_parent) {
		tree_fault(operation, "the subcheck was added before");
	}
	if (child.get() == &parent) {
		tree_fault(operation, "a subcheck cannot hold itself");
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
			tree_fault(operation, "a subcheck cannot hold its own parent");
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
// copies name the same subcheck, and the parent it is added to keeps it
// alive. A subcheck is added to one parent, once; adding it again, or below
// itself, ends the plugin with UNKNOWN and a line naming the fault.
class Subcheck {
public:
	explicit Subcheck(std::string output = {}) : node_(std::make_shared<detail::Node>()) { node_->output = std::move(output); }

	Subcheck &output(std::string output) { node_->output = std::move(output); return *this; }
	// The state it shows, whatever its children show.
	Subcheck &state(State state) noexcept { node_->state = state; node_->state_set = true; return *this; }
	// The state it shows, combined with its children's, while no state is set.
	Subcheck &default_state(State state) noexcept { node_->default_state = state; return *this; }
	Subcheck &add(const Subcheck &child) { detail::attach(*node_, child.node_, "Subcheck::add"); return *this; }
	// Holds the record itself: later changes to it are rendered too.
	Subcheck &add(const Record &record) { node_->records.push_back(record); return *this; }

	const std::string &output() const noexcept { return node_->output; }
	// Its explicit state, else its default state combined with the computed
	// states of its children.
	State computed_state() const { return node_->state_set ? node_->state : detail::combined_state(*node_, node_->default_state); }
	std::span<const Record> records() const noexcept { return node_->records; }
	std::size_t children() const noexcept { return node_->children.size(); }

private:
	friend class Check;
	std::shared_ptr<detail::Node> node_;
};

// The top of a result tree: its subchecks, summary and layout. Copies share
// the subchecks.
class Check {
public:
	Check() : root_(std::make_shared<detail::Node>()) {}

	Check &add(const Subcheck &subcheck) { detail::attach(*root_, subcheck.node_, "Check::add"); return *this; }
	// Replaces the counts on the first line.
	Check &summary(std::string summary) { summary_ = std::move(summary); return *this; }
	Check &format(Format format) noexcept { format_ = format; return *this; }

	const std::optional<std::string> &summary() const noexcept { return summary_; }
	Format format() const noexcept { return format_; }
	// OK combined with the states of the subchecks; UNKNOWN without any.
	State state() const { return root_->children.empty() ? State::unknown : detail::combined_state(*root_, State::ok); }

	// The C check of this tree, borrowing its texts: valid while the check
	// lives unchanged.
	qc_check c() const {
		qc_check check = qc_check_init();
		check.format = static_cast<qc_output_format>(format_);
		check.summary = summary_ ? summary_->c_str() : nullptr;
		check.subchecks = detail::build(*root_).subchecks;
		return check;
	}
	// The text qc_fmt_output renders, without the newline qc_print_output adds.
	std::string render() const { return detail::adopt(qc_fmt_output(c())); }
	void print() const { qc_print_output(c()); }
	// Prints the result and ends the process with its state.
	[[noreturn]] void exit() const { qc_exit(c()); }

private:
	std::shared_ptr<detail::Node> root_;
	std::optional<std::string> summary_;
	Format format_ = Format::icinga2;
};

// ---------------------------------------------------------------------------
// The toolkit: options, timeout, units

// The parsed command line of <qcplugin/options.h>. The table and the
// command-line record stay C records (designated initialisers); the values
// come back typed. Names are long option names; a name the command line
// does not know ends the plugin, as in C.
class Options {
public:
	// Reads the command line and calls vx_init; ends the process for
	// --help, --version and any fault of the user, as qc_options_parse.
	static Options parse(const qc_command_line &command_line, int argc, char **argv) {
		return Options{qc_options_parse(&command_line, argc, argv)};
	}
	// The help --help prints.
	static std::string help(const qc_command_line &command_line) { return detail::adopt(qc_options_help(&command_line)); }

	std::size_t count(const char *name) const { return qc_option_count(get(), name); }
	std::optional<std::string_view> text(const char *name) const {
		const char *text = qc_option_text(get(), name);
		return text != nullptr ? std::optional<std::string_view>{text} : std::nullopt;
	}
	std::int64_t integer(const char *name) const { return qc_option_integer(get(), name); }
	double number(const char *name) const { return qc_option_number(get(), name); }
	std::uint64_t bytes(const char *name) const { return qc_option_bytes(get(), name); }
	double seconds(const char *name) const { return qc_option_seconds(get(), name); }
	std::optional<Range> range(const char *name) const {
		const qc_range *range = qc_option_range(get(), name);
		return range != nullptr ? std::optional<Range>{Range{*range}} : std::nullopt;
	}
	// -w and -c, for a command line that asks for them.
	Thresholds thresholds() const { return {range("warning"), range("critical")}; }
	std::span<const qc_option_value> values(const char *name) const {
		std::size_t n = 0;
		const qc_option_value *values = qc_option_values(get(), name, &n);
		return {values, n};
	}
	std::span<const char *const> operands() const {
		std::size_t n = 0;
		const char *const *operands = qc_option_operands(get(), &n);
		return {operands, n};
	}
	const qc_options *c() const noexcept { return get(); }

private:
	struct Release {
		void operator()(qc_options *options) const noexcept { qc_options_free(options); }
	};
	explicit Options(qc_options *options) noexcept : options_(options) {}
	const qc_options *get() const noexcept { return options_.get(); }
	std::unique_ptr<qc_options, Release> options_;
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
inline std::string_view format_bytes_iec(std::uint64_t bytes) { return qc_format_bytes_iec(bytes); }
inline std::string_view format_bytes_si(std::uint64_t bytes) { return qc_format_bytes_si(bytes); }
inline std::string_view format_duration(std::int64_t seconds) { return qc_format_duration(seconds); }
inline std::string_view format_duration_ms(std::int64_t milliseconds) { return qc_format_duration_ms(milliseconds); }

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
inline Parsed<std::uint64_t> parse_size(std::string_view text) { return detail::parse_unit<std::uint64_t>(text, qc_parse_size); }
inline Parsed<double> parse_duration(std::string_view text) { return detail::parse_unit<double>(text, qc_parse_duration); }

// ---------------------------------------------------------------------------
// Running a plugin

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

} // namespace detail

// Ends the plugin with "UNKNOWN - " and `message` as one line ("|" and
// control bytes written as blanks, as in every output text, so the message
// may quote what the plugin read) and status 3.
[[noreturn]] inline void exit_unknown(std::string_view message) {
	die(STATE_UNKNOWN, "UNKNOWN - %s\n", detail::one_line(message).c_str());
}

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
inline std::string_view rate_reason_text(RateReason reason) noexcept {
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
	Parsed<Rate> rate() const {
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

// An open tail, holding the key's lock until it is closed or destroyed.
// Without commit() the next run reads the same lines again.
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

	// Opens the log `path` and, where the stored state asks for it, the
	// rotated file `rotated_path`, as qc_log_tail_open does; the reason
	// when the log cannot be read ("No such file or directory", "not a
	// regular file", "a symbolic link", its owner changed). A path holding a NUL byte is refused, since C would
	// open the file its first part names. Needs vx_enable_state; ends the
	// process on the faults qc_log_tail_open ends it on.
	static Parsed<LogTail> open(std::string_view path, std::optional<std::string_view> rotated_path = std::nullopt,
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
		opened.tail_.reset(tail);
		return opened;
	}

	// The next line, or none when the log holds no more; a read error of the
	// log ends the process.
	std::optional<LogLine> next() {
		qc_log_line line{};
		if (!tail_ || !qc_log_tail_next(tail_.get(), &line)) {
			return std::nullopt;
		}
		return LogLine{{line.text, line.length}, line.cut};
	}
	// The bytes left for the next run when next() stopped at the run's
	// budget; 0 when it read to the end.
	unsigned long long backlog() const { return tail_ ? qc_log_tail_backlog(tail_.get()) : 0; }
	// Stores the place after the last line handed over, for the next run,
	// once the result is written (qc_output_write).
	void commit() {
		if (tail_) {
			qc_log_tail_commit(tail_.get());
		}
	}
	// Closes the files and releases the lock; another tail with the same key
	// may be opened after this.
	void close() noexcept { tail_.reset(); }
	bool is_open() const noexcept { return tail_ != nullptr; }

private:
	struct Close {
		void operator()(qc_log_tail *tail) const noexcept { qc_log_tail_close(tail); }
	};
	std::unique_ptr<qc_log_tail, Close> tail_;
};

} // namespace qc

#endif
