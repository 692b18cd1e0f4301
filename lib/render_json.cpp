// Rendering a check as one JSON document, for scripts and dashboards.
#include <cmath>
#include <cstdio>

#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/states.h>

#include "internal/exact_double.h"
#include "internal/fatal.h"
#include "internal/output_forms.h"
#include "internal/perfdata_text.h"
#include "internal/result_tree_states.h"
#include "internal/text_buffer.h"
#include "internal/utf8_text.h"
#include "internal/walk_stack.h"

namespace {

constexpr const char *operation = "qc_output_json";

// The bytes a JSON string cannot hold as they are.
constexpr qc::ByteSet json_escaped = qc::ByteSet::control_bytes().with("\"\\");

void append_json_escape(qc::TextBuffer &out, char c) {
	switch (c) {
	case '"':
		out.append("\\\"");
		return;
	case '\\':
		out.append("\\\\");
		return;
	case '\n':
		out.append("\\n");
		return;
	case '\r':
		out.append("\\r");
		return;
	case '\t':
		out.append("\\t");
		return;
	default:
		out.appendf("\\u%04x", static_cast<unsigned int>(static_cast<unsigned char>(c)));
	}
}

class JsonDocument {
public:
	explicit JsonDocument(qc::TextBuffer &out) : out_(out) {}

	// A text of the tree, any bytes: escaped, and UTF-8 whatever it held.
	void string(const char *text) {
		out_.append('"');
		if (text != nullptr && qc::append_as_utf8(out_, text, json_escaped, append_json_escape)) {
			invalid_utf8_ = true;
		}
		out_.append('"');
	}
	// Keys and constant texts: plain ASCII, written as they are.
	void plain(std::string_view text) { out_.append(text); }
	void number(const qc_perfdata_value &value) {
		switch (value.type) {
		case PD_TYPE_INT:
			out_.append_integer(value.pd_int);
			return;
		case PD_TYPE_DOUBLE:
			append_double(value.pd_double);
			return;
		case PD_TYPE_NONE:
			QC_FATAL_AT(value_untyped, operation);
		}
		QC_FATAL(invalid_value_mode);
	}
	void optional_number(bool present, const qc_perfdata_value &value) {
		if (present) {
			number(value);
		} else {
			plain("null");
		}
	}
	void boolean(bool value) { plain(value ? "true" : "false"); }
	[[nodiscard]] bool invalid_utf8() const { return invalid_utf8_; }
	qc::TextBuffer &out() { return out_; }

private:
	// NaN and the infinities are no JSON numbers: they are written as the
	// texts that JavaScript's Number() and Python's float() read back.
	void append_double(double value) {
		if (std::isnan(value)) {
			plain("\"NaN\"");
		} else if (std::isinf(value)) {
			plain(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
		} else {
			qc::append_exact_double(out_, value);
		}
	}

	qc::TextBuffer &out_;
	bool invalid_utf8_ = false;
};

// A range in a form a script can judge by, beside its text.
void append_range(JsonDocument &doc, const qc_range &range) {
	doc.plain("{\"text\":\"");
	qc::append_range(doc.out(), range);
	doc.plain("\",\"start\":");
	doc.optional_number(!range.start_infinity, range.start);
	doc.plain(",\"start_infinite\":");
	doc.boolean(range.start_infinity);
	doc.plain(",\"end\":");
	doc.optional_number(!range.end_infinity, range.end);
	doc.plain(",\"end_infinite\":");
	doc.boolean(range.end_infinity);
	doc.plain(",\"alert_inside\":");
	doc.boolean(range.alert_on);
	doc.plain("}");
}

void append_optional_range(JsonDocument &doc, bool present, const qc_range &range) {
	if (present) {
		append_range(doc, range);
	} else {
		doc.plain("null");
	}
}

void append_record(JsonDocument &doc, const qc_perfdata &record) {
	if (record.label == nullptr) {
		QC_FATAL_AT(label_null, operation);
	}
	doc.plain("{\"label\":");
	doc.string(record.label);
	doc.plain(",\"value\":");
	doc.number(record.value);
	doc.plain(",\"uom\":");
	if (record.uom != nullptr) {
		doc.string(record.uom);
	} else {
		doc.plain("null");
	}
	doc.plain(",\"warning\":");
	append_optional_range(doc, record.warn_present, record.warn);
	doc.plain(",\"critical\":");
	append_optional_range(doc, record.crit_present, record.crit);
	doc.plain(",\"min\":");
	doc.optional_number(record.min_present, record.min);
	doc.plain(",\"max\":");
	doc.optional_number(record.max_present, record.max);
	doc.plain("}");
}

void append_records(JsonDocument &doc, const pd_list *records) {
	doc.plain("[");
	if (records != nullptr && records->data.value.type == PD_TYPE_NONE) {
		QC_FATAL_AT(list_without_record, operation);
	}
	for (const pd_list *node = records; node != nullptr; node = node->next) {
		if (node != records) {
			doc.plain(",");
		}
		append_record(doc, node->data);
	}
	doc.plain("]");
}

// Opens a subcheck's object up to its list of children, which the walk fills.
void open_subcheck(JsonDocument &doc, const qc_subcheck &subcheck, qc_state_enum state) {
	doc.plain("{\"state\":\"");
	doc.plain(state_text(static_cast<int>(state)));
	doc.plain("\",\"output\":");
	doc.string(subcheck.output);
	doc.plain(",\"perfdata\":");
	append_records(doc, subcheck.perfdata);
	doc.plain(",\"subchecks\":[");
}

struct JsonLevel {
	const qc_subcheck_list *next; // the next sibling to write
	bool first;
};

// The lists of subchecks, depth first: the stack holds, per open list, the
// next sibling, so that a tree of any depth is written without recursion.
void append_subchecks(JsonDocument &doc, const qc_check &check, qc::TreeStates &states) {
	doc.plain("\"subchecks\":[");
	qc::WalkStack<JsonLevel> levels(qc::fatal<qc::Fatal::formatting_failed>);
	levels.push({check.subchecks, true});
	while (!levels.empty()) {
		JsonLevel &level = levels.top();
		const qc_subcheck_list *node = level.next;
		if (node == nullptr) {
			levels.pop();
			// A list ends its subcheck's object, except the top one.
			doc.plain(levels.empty() ? "]" : "]}");
			continue;
		}
		if (!level.first) {
			doc.plain(",");
		}
		level = {node->next, false};
		open_subcheck(doc, node->subcheck, states.next_in_line_order(node->subcheck));
		levels.push({node->subcheck.subchecks, true});
	}
}

} // namespace

namespace qc {

void render_json(TextBuffer &out, const qc_check &check) {
	require_known_format(check.format);
	TreeStates states(check, true);
	qc_state_enum state = states.check_state();
	JsonDocument doc(out);
	doc.plain("{\"state\":\"");
	doc.plain(state_text(static_cast<int>(state)));
	doc.plain("\",\"exit_status\":");
	out.append_integer(static_cast<long long>(state));
	doc.plain(",\"summary\":");
	if (check.summary != nullptr) {
		doc.string(check.summary);
	} else {
		doc.plain("\"");
		states.top_level_counts().append_to(out);
		doc.plain("\"");
	}
	doc.plain(",");
	append_subchecks(doc, check, states);
	doc.plain(",\"invalid_utf8\":");
	doc.boolean(doc.invalid_utf8());
	doc.plain("}");
}

} // namespace qc

extern "C" char *qc_output_json(qc_check check) {
	qc::TextBuffer out;
	qc::render_json(out, check);
	return out.release();
}
