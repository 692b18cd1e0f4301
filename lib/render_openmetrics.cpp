// Rendering a check as metrics in the text exposition format that
// Prometheus scrapes and its node exporter reads from a textfile directory.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <qcplugin/context.h>
#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/states.h>

#include "internal/exact_double.h"
#include "internal/fatal.h"
#include "internal/output_forms.h"
#include "internal/result_tree_states.h"
#include "internal/text_buffer.h"
#include "internal/utf8_text.h"
#include "internal/walk_stack.h"

namespace {

constexpr const char *operation = "qc_output_openmetrics";

// The metric families, each written as one block. A record's family is
// chosen by its unit: B, s and % carry their unit in the name, in the base
// units Prometheus names; any other unit is kept as the label "uom" of the
// family without one. Percentages stay percentages, not ratios, so that a
// sample is the very number the check judged.
enum class Family : std::size_t { check_state, subcheck_state, perfdata, bytes, seconds, percent, count };

struct FamilyText {
	const char *name;
	const char *unit; // for "# UNIT"; nullptr for none
	const char *help;
};

constexpr std::array<FamilyText, static_cast<std::size_t>(Family::count)> family_texts = {{
	{"qcplugin_check_state", nullptr, "State of the check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN, 4 DEPENDENT."},
	{"qcplugin_subcheck_state", nullptr, "State of a subcheck, by its path of positions in the tree (1.2: the second child of the first)."},
	{"qcplugin_perfdata", nullptr, "Performance data record without a unit, or with the unit in the label uom."},
	{"qcplugin_perfdata_bytes", "bytes", "Performance data record in bytes (unit B)."},
	{"qcplugin_perfdata_seconds", "seconds", "Performance data record in seconds (unit s)."},
	{"qcplugin_perfdata_percent", "percent", "Performance data record in percent (unit %)."},
}};

Family family_of(const char *unit) {
	if (unit == nullptr || *unit == '\0') {
		return Family::perfdata;
	}
	if (std::strcmp(unit, "B") == 0) {
		return Family::bytes;
	}
	if (std::strcmp(unit, "s") == 0) {
		return Family::seconds;
	}
	if (std::strcmp(unit, "%") == 0) {
		return Family::percent;
	}
	return Family::perfdata;
}

// A label value escapes the backslash, the double quote and the line feed;
// bytes that are no UTF-8 become U+FFFD, as the readers take UTF-8 only.
constexpr qc::ByteSet label_value_escaped = qc::ByteSet().with("\\\"\n");

void append_label_escape(qc::TextBuffer &out, char c) {
	out.append('\\');
	out.append(c == '\n' ? 'n' : c);
}

void append_label_value(qc::TextBuffer &out, std::string_view value) {
	out.append('"');
	qc::append_as_utf8(out, value, label_value_escaped, append_label_escape);
	out.append('"');
}

void append_sample_value(qc::TextBuffer &out, const qc_perfdata_value &value) {
	switch (value.type) {
	case PD_TYPE_INT:
		out.append_integer(value.pd_int);
		return;
	case PD_TYPE_DOUBLE:
		if (std::isnan(value.pd_double)) {
			out.append("NaN");
		} else if (std::isinf(value.pd_double)) {
			out.append(value.pd_double > 0 ? "+Inf" : "-Inf");
		} else {
			qc::append_exact_double(out, value.pd_double);
		}
		return;
	case PD_TYPE_NONE:
		QC_FATAL_AT(value_untyped, operation);
	}
	QC_FATAL(invalid_value_mode);
}

// States are shown by number; one outside the five shows as UNKNOWN, as
// its name does in the text layouts.
long long state_number(qc_state_enum state) { return state <= STATE_DEPENDENT ? state : STATE_UNKNOWN; }

// The name the samples carry in the label "plugin": the one the plugin
// gave (vx_init, the options), else the program's.
const char *plugin_name() {
	if (this_varnel != nullptr && this_varnel->plugin_name != nullptr) {
		return this_varnel->plugin_name;
	}
	return program_invocation_short_name;
}

// The identities of the record samples of one subcheck written so far, to
// find a second record with the same label, unit and family: a series may
// appear only once in a scrape. Each identity is a span of its family's
// text (the label and unit labels), found through an open-addressing table.
class SeriesKeys {
public:
	SeriesKeys() = default;
	~SeriesKeys() { std::free(slots_); }
	SeriesKeys(const SeriesKeys &) = delete;
	SeriesKeys &operator=(const SeriesKeys &) = delete;

	// Empties the table, with room for `records` identities.
	void reset(std::size_t records) {
		std::size_t wanted = 16;
		while (wanted < 2 * records) {
			wanted *= 2;
		}
		if (wanted > capacity_) {
			std::free(slots_);
			slots_ = static_cast<Slot *>(std::calloc(wanted, sizeof(Slot)));
			if (slots_ == nullptr) {
				QC_FATAL(formatting_failed);
			}
			capacity_ = wanted;
		}
		std::memset(slots_, 0, capacity_ * sizeof(Slot));
	}

	// Adds the identity at [start, end) of `family`'s text; false when it
	// was there already.
	bool add(const qc::TextBuffer &text, Family family, std::size_t start, std::size_t end) {
		std::string_view key = span_of(text, start, end - start);
		std::uint64_t hash = hash_of(key) ^ static_cast<std::uint64_t>(family);
		for (std::size_t at = hash & (capacity_ - 1);; at = (at + 1) & (capacity_ - 1)) {
			Slot &slot = slots_[at];
			if (!slot.used) {
				slot = {true, family, hash, start, end - start};
				return true;
			}
			if (slot.hash == hash && slot.family == family && span_of(text, slot.start, slot.length) == key) {
				return false;
			}
		}
	}

private:
	struct Slot {
		bool used;
		Family family;
		std::uint64_t hash;
		std::size_t start;
		std::size_t length;
	};

	// Made by hand: substr would check its bounds with an exception.
	static std::string_view span_of(const qc::TextBuffer &text, std::size_t start, std::size_t length) {
		return {text.view().data() + start, length};
	}

	static std::uint64_t hash_of(std::string_view key) {
		std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
		for (char c : key) {
			hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
		}
		return hash;
	}

	Slot *slots_ = nullptr;
	std::size_t capacity_ = 0;
};

class MetricsWriter {
public:
	MetricsWriter() {
		plugin_label_.append("plugin=");
		append_label_value(plugin_label_, plugin_name());
	}

	void check_state(qc_state_enum state) {
		qc::TextBuffer &out = open_sample(Family::check_state);
		out.append('}');
		end_sample(out, state_number(state));
	}

	// The state sample of the subcheck at `path`, then one per record.
	void subcheck(std::string_view path, const qc_subcheck &subcheck, qc_state_enum state) {
		qc::TextBuffer &out = open_sample(Family::subcheck_state, path);
		out.append('}');
		end_sample(out, state_number(state));
		if (subcheck.perfdata == nullptr) {
			return;
		}
		if (subcheck.perfdata->data.value.type == PD_TYPE_NONE) {
			QC_FATAL_AT(list_without_record, operation);
		}
		std::size_t records = 0;
		for (const pd_list *node = subcheck.perfdata; node != nullptr; node = node->next) {
			++records;
		}
		if (records > 1) {
			keys_.reset(records);
		}
		std::size_t position = 0;
		for (const pd_list *node = subcheck.perfdata; node != nullptr; node = node->next) {
			record(path, node->data, ++position, records > 1);
		}
	}

	// The families with samples, each under its HELP, TYPE and UNIT lines,
	// and the end marker.
	void join_into(qc::TextBuffer &out) const {
		for (std::size_t at = 0; at < families_.size(); ++at) {
			const qc::TextBuffer &samples = families_[at];
			if (samples.size() == 0) {
				continue;
			}
			const FamilyText &family = family_texts[at];
			out.appendf("# HELP %s %s\n# TYPE %s gauge\n", family.name, family.help, family.name);
			if (family.unit != nullptr) {
				out.appendf("# UNIT %s %s\n", family.name, family.unit);
			}
			out.append(samples.view());
		}
		out.append("# EOF");
	}

private:
	// A record's sample. Two records of one subcheck with the same label
	// and unit would be the same series twice, which a scrape refuses: a
	// repeated one carries its position among the records as "record".
	void record(std::string_view path, const qc_perfdata &record, std::size_t position, bool may_repeat) {
		if (record.label == nullptr) {
			QC_FATAL_AT(label_null, operation);
		}
		Family family = family_of(record.uom);
		qc::TextBuffer &out = open_sample(family, path);
		std::size_t key_start = out.size();
		out.append(",label=");
		append_label_value(out, record.label);
		if (family == Family::perfdata && record.uom != nullptr && *record.uom != '\0') {
			out.append(",uom=");
			append_label_value(out, record.uom);
		}
		if (may_repeat && !keys_.add(out, family, key_start, out.size())) {
			out.append(",record=\"");
			out.append_integer(static_cast<long long>(position));
			out.append('"');
		}
		out.append("} ");
		append_sample_value(out, record.value);
		out.append('\n');
	}

	qc::TextBuffer &open_sample(Family family, std::string_view path = {}) {
		qc::TextBuffer &out = families_[static_cast<std::size_t>(family)];
		out.append(family_texts[static_cast<std::size_t>(family)].name);
		out.append('{');
		out.append(plugin_label_.view());
		if (!path.empty()) {
			out.append(",subcheck=\"");
			out.append(path);
			out.append('"');
		}
		return out;
	}

	static void end_sample(qc::TextBuffer &out, long long value) {
		out.append(' ');
		out.append_integer(value);
		out.append('\n');
	}

	qc::TextBuffer plugin_label_;
	std::array<qc::TextBuffer, static_cast<std::size_t>(Family::count)> families_;
	SeriesKeys keys_;
};

struct PathLevel {
	const qc_subcheck_list *next; // the next sibling to write
	std::size_t path_length;      // of the parent's path
	std::size_t position;         // of the last sibling written, from 1
};

} // namespace

namespace qc {

void render_openmetrics(TextBuffer &out, const qc_check &check) {
	require_known_format(check.format);
	TreeStates states(check, true);
	MetricsWriter metrics;
	metrics.check_state(states.check_state());
	// Depth first, in the order of the states; the path of a subcheck is
	// its parent's and its own position.
	TextBuffer path;
	WalkStack<PathLevel> levels(fatal<Fatal::formatting_failed>);
	levels.push({check.subchecks, 0, 0});
	while (!levels.empty()) {
		PathLevel &level = levels.top();
		const qc_subcheck_list *node = level.next;
		if (node == nullptr) {
			levels.pop();
			continue;
		}
		level.next = node->next;
		++level.position;
		path.truncate(level.path_length);
		if (level.path_length != 0) {
			path.append('.');
		}
		path.append_integer(static_cast<long long>(level.position));
		metrics.subcheck(path.view(), node->subcheck, states.next_in_line_order(node->subcheck));
		levels.push({node->subcheck.subchecks, path.size(), 0});
	}
	metrics.join_into(out);
}

} // namespace qc

extern "C" char *qc_output_openmetrics(qc_check check) {
	qc::TextBuffer out;
	qc::render_openmetrics(out, check);
	return out.release();
}
