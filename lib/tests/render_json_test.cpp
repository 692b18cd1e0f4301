// A check as one JSON document: its fields, texts of any bytes, numbers
// exact, ranges a script can judge by, trees of any depth, and the failures
// it shares with the text layouts.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "texts.h"
#include "tree_builders.h"
#include <qcplugin/output.h>
#include <qcplugin/ranges.h>

namespace {

using qc::testing::check_of;
using qc::testing::int_record;
using qc::testing::run_until_exit;
using qc::testing::taken;
using qc::testing::with_children;
using qc::testing::with_default;
using qc::testing::with_records;
using qc::testing::with_state;

std::string json_of(const qc_check &check) { return taken(qc_output_json(check)); }

qc_perfdata double_record(const char *label, double value) {
	qc_perfdata record = perfdata_init();
	record.label = label;
	return qc_set_pd_value_double(record, value);
}

// The record's text in a document of one subcheck holding it.
std::string record_json(const qc_perfdata &record) {
	// The 12 skipped characters are the searched key with its colon and bracket. The record ends
	// where the list closes before "subchecks", so this works for a subcheck with a single record.
	std::string document = json_of(check_of({with_records(with_state("s", STATE_OK), {record})}));
	std::size_t start = document.find("\"perfdata\":[") + 12;
	return document.substr(start, document.find("],\"subchecks\"", start) - start);
}

// A subcheck's output as the document writes it, and whether the document
// says that bytes were replaced.
std::string output_json(const char *output) {
	std::string document = json_of(check_of({with_state(output, STATE_OK)}));
	// Skips the 9 characters of the key and its colon, so the result keeps the quotes around the
	// JSON string.
	std::size_t start = document.find("\"output\":") + 9;
	std::string text = document.substr(start, document.find(",\"perfdata\"", start) - start);
	// The flag belongs to the whole document. With one subcheck and an ASCII summary, only the
	// output given can have set it.
	return text + (document.find("\"invalid_utf8\":true}") != std::string::npos ? " (replaced)" : "");
}

struct DocumentCase {
	const char *what;
	// A function rather than a finished check, so the tree is built when its test runs and not
	// while the table is set up.
	std::function<qc_check()> build;
	const char *expected;
};

class JsonDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(JsonDocument, IsTheExpectedText) {
	const DocumentCase &c = GetParam();
	EXPECT_EQ(json_of(c.build()), c.expected) << c.what;
}

// In the nested tree the WARNING of x climbs through a to the top, though both were given OK as
// default. The summary counts top-level subchecks alone, so it says warning=1 for a tree of four.
const DocumentCase document_cases[] = {
	{"no subchecks is UNKNOWN with the counts as summary", [] { return qc_check_init(); },
	 R"({"state":"UNKNOWN","exit_status":3,"summary":"ok=0, warning=0, critical=0, unknown=0","subchecks":[],"invalid_utf8":false})"},
	{"computed states of a nested tree, depth first",
	 [] {
		 qc_subcheck follows = with_children(with_default("follows", STATE_OK),
						     {with_children(with_default("a", STATE_OK), {with_state("x", STATE_WARNING)}),
						      with_state("b", STATE_OK)});
		 return check_of({follows});
	 },
	 R"({"state":"WARNING","exit_status":1,"summary":"ok=0, warning=1, critical=0, unknown=0",)"
	 R"("subchecks":[{"state":"WARNING","output":"follows","perfdata":[],"subchecks":[)"
	 R"({"state":"WARNING","output":"a","perfdata":[],"subchecks":[{"state":"WARNING","output":"x","perfdata":[],"subchecks":[]}]},)"
	 R"({"state":"OK","output":"b","perfdata":[],"subchecks":[]}]}],"invalid_utf8":false})"},
	{"an own summary is written as given, in every layout",
	 [] {
		 // A pipe in the output and a line break in the summary stay part of the text, the break
		 // merely escaped. The classic format set here leaves the JSON as it is.
		 qc_check check = check_of({with_records(with_state("eth0|x=1", STATE_CRITICAL), {int_record("a", 1), int_record("b", 2, "B")})},
					   CLASSIC_FORMAT);
		 qc_add_summary(&check, "2 links|down\n");
		 return check;
	 },
	 R"({"state":"CRITICAL","exit_status":2,"summary":"2 links|down\n","subchecks":[{"state":"CRITICAL","output":"eth0|x=1",)"
	 R"("perfdata":[{"label":"a","value":1,"uom":null,"warning":null,"critical":null,"min":null,"max":null},)"
	 R"({"label":"b","value":2,"uom":"B","warning":null,"critical":null,"min":null,"max":null}],"subchecks":[]}],"invalid_utf8":false})"},
};
INSTANTIATE_TEST_SUITE_P(Trees, JsonDocument, ::testing::ValuesIn(document_cases), qc::testing::case_name<DocumentCase>);

struct TextCase {
	const char *what;
	const char *output;
	const char *expected;
};

// Each row compares the quoted string and the document's replacement flag together, so bytes
// cannot be replaced without the flag saying so, nor the flag be set for good text.
TEST(JsonTexts, AreEscapedAndUtf8WhateverTheyHold) {
	// The number of replacements depends on how far a sequence was valid. The two bytes e2 82
	// begin a proper three-byte character and become one replacement when cut off; c0 80 e0 80 80
	// can begin none, so each of its five bytes is replaced.
	const TextCase cases[] = {
		{"plain", "disk /var", R"("disk /var")"},
		{"quote and backslash", "say \"C:\\\"", R"("say \"C:\\\"")"},
		{"line breaks and tab", "a\nb\r\tc", R"("a\nb\r\tc")"},
		{"other control bytes and DEL", "\x01\x1b[31m\x7f", R"("\u0001\u001b[31m\u007f")"},
		{"valid UTF-8 of every length", "\xc3\xb6\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xb6\xe2\x82\xac\xf0\x9f\x98\x80\""},
		{"a genuine U+FFFD is no replacement", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
		{"Latin-1", "caf\xe9", "\"caf\xef\xbf\xbd\" (replaced)"},
		{"a lone continuation byte", "a\x80z", "\"a\xef\xbf\xbdz\" (replaced)"},
		{"a sequence cut at the end: one replacement", "\xe2\x82", "\"\xef\xbf\xbd\" (replaced)"},
		{"a sequence cut by ASCII", "\xe2\x82x", "\"\xef\xbf\xbdx\" (replaced)"},
		{"overlong forms", "\xc0\x80\xe0\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\" (replaced)"},
		{"a surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\" (replaced)"},
		{"past U+10FFFF", "\xf4\x90\x80\x80\xf5", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\" (replaced)"},
	};
	for (const TextCase &c : cases) {
		EXPECT_EQ(output_json(c.output), c.expected) << c.what;
	}
}

struct RecordCase {
	const char *what;
	qc_perfdata record;
	const char *expected;
};

// Null means that side is absent, and its flag is cleared as well. The record is taken by value,
// so the caller's own stays unchanged.
qc_perfdata with_ranges(qc_perfdata record, const char *warning, const char *critical) {
	record.warn_present = warning != nullptr;
	if (warning != nullptr) {
		record.warn = parse_qc_range_string(warning);
	}
	record.crit_present = critical != nullptr;
	if (critical != nullptr) {
		record.crit = parse_qc_range_string(critical);
	}
	return record;
}

// Sets both flags along with both values, since a bound counts only when marked present.
qc_perfdata with_bounds(qc_perfdata record, qc_perfdata_value min, qc_perfdata_value max) {
	record.min_present = true;
	record.min = min;
	record.max_present = true;
	record.max = max;
	return record;
}

TEST(JsonRecords, CarryExactNumbersAndJudgeableRanges) {
	constexpr double inf = std::numeric_limits<double>::infinity();
	// JSON has no literal for NaN or infinity, so they become strings. Finite doubles get the
	// fewest digits that still read back to the same number: 0.1 stays 0.1, while 0.1 + 0.2 needs
	// all 17. In a range an open side is null with its flag true, so "20:" has a null end, and
	// "10" has a start of 0 that is a real bound.
	const RecordCase cases[] = {
		{"integers at the ends of 64 bits", with_bounds(int_record("i", 0), {PD_TYPE_INT, {.pd_int = LLONG_MIN}}, {PD_TYPE_INT, {.pd_int = LLONG_MAX}}),
		 R"({"label":"i","value":0,"uom":null,"warning":null,"critical":null,"min":-9223372036854775808,"max":9223372036854775807})"},
		{"a double as short as reads back", double_record("d", 0.1),
		 R"({"label":"d","value":0.1,"uom":null,"warning":null,"critical":null,"min":null,"max":null})"},
		{"a double that needs 17 digits", double_record("d", 0.1 + 0.2),
		 R"({"label":"d","value":0.30000000000000004,"uom":null,"warning":null,"critical":null,"min":null,"max":null})"},
		{"large, tiny and negative zero", with_bounds(double_record("d", 1e300), {PD_TYPE_DOUBLE, {.pd_double = 5e-324}}, {PD_TYPE_DOUBLE, {.pd_double = -0.0}}),
		 R"({"label":"d","value":1e+300,"uom":null,"warning":null,"critical":null,"min":4.94065645841247e-324,"max":-0})"},
		{"NaN and the infinities as texts", with_bounds(double_record("d", std::nan("")), {PD_TYPE_DOUBLE, {.pd_double = -inf}}, {PD_TYPE_DOUBLE, {.pd_double = inf}}),
		 R"({"label":"d","value":"NaN","uom":null,"warning":null,"critical":null,"min":"-Infinity","max":"Infinity"})"},
		{"an upper bound and a lower one", with_ranges(int_record("r", 5, "%"), "10", "20:"),
		 R"({"label":"r","value":5,"uom":"%","warning":{"text":"10","start":0,"start_infinite":false,"end":10,"end_infinite":false,"alert_inside":false},)"
		 R"("critical":{"text":"20:","start":20,"start_infinite":false,"end":null,"end_infinite":true,"alert_inside":false},"min":null,"max":null})"},
		{"no lower bound, and alerting inside", with_ranges(int_record("r", 5), "~:1.5", "@1:2"),
		 R"({"label":"r","value":5,"uom":null,"warning":{"text":"~:1.500000","start":null,"start_infinite":true,"end":1.5,"end_infinite":false,"alert_inside":false},)"
		 R"("critical":{"text":"@1:2","start":1,"start_infinite":false,"end":2,"end_infinite":false,"alert_inside":true},"min":null,"max":null})"},
		{"a label and unit of hostile bytes", int_record("it's \"x\"\n|", 1, "B;1 \xff"),
		 "{\"label\":\"it's \\\"x\\\"\\n|\",\"value\":1,\"uom\":\"B;1 \xef\xbf\xbd\",\"warning\":null,\"critical\":null,\"min\":null,\"max\":null}"},
	};
	for (const RecordCase &c : cases) {
		// The range's "text" is the written form, not the one parsed, which is why "~:1.5" is
		// expected as "~:1.500000".
		EXPECT_EQ(record_json(c.record), c.expected) << c.what;
	}
}

// Deeper than any call stack would take by recursion.
TEST(JsonDocuments, OfAChainOfAMillionLevels) {
	constexpr int depth = 1000000;
	// Built from the inside out: the leaf is the first level, and each pass wraps what exists in
	// one more parent, so building needs no recursion either.
	qc_subcheck current = with_records(with_state("leaf", STATE_CRITICAL), {int_record("x", 1)});
	for (int level = 1; level < depth; ++level) {
		current = with_children(with_default("level", STATE_OK), {current});
	}
	std::string document = json_of(check_of({current}));
	// The tail starts with the leaf's empty list. Each level then adds "}]", its own closing brace
	// and the end of the list that holds it; the last bracket closes the document's top list.
	std::string closing = "\"subchecks\":[]";
	for (int level = 0; level < depth; ++level) {
		closing += "}]";
	}
	closing += ",\"invalid_utf8\":false}";
	// Guards the subtraction below, which is unsigned and would wrap round for a document shorter
	// than the tail.
	ASSERT_GE(document.size(), closing.size());
	EXPECT_EQ(document.substr(document.size() - closing.size()), closing);
	// The first and last match are at the same place, so the leaf is not written twice.
	EXPECT_EQ(document.rfind("{\"state\":\"CRITICAL\",\"output\":\"leaf\""), document.find("{\"state\":\"CRITICAL\",\"output\":\"leaf\""));
	// The first 31 characters show that the leaf's CRITICAL reached the top through 999999 levels
	// whose default is OK.
	EXPECT_EQ(document.compare(0, 31, R"({"state":"CRITICAL","exit_statu)"), 0);
}

struct FailureCase {
	const char *what;
	std::function<qc_check()> build;
	const char *message;
};

// Failures end the process with a message on the output, as they do in the text layouts, so no
// partial document is returned to the caller.
TEST(JsonDocuments, RefuseWhatTheTextLayoutsRefuse) {
	const FailureCase cases[] = {
		{"a format outside the three",
		 [] {
			 qc_check check = check_of({with_state("a", STATE_OK)});
			 // One past the last of the three formats. JSON does not use the layout, yet the value
			 // is still refused.
			 check.format = static_cast<qc_output_format>(3);
			 return check;
		 },
		 "Invalid format"},
		{"a record without label",
		 [] { return check_of({with_records(with_state("a", STATE_OK), {int_record(nullptr, 1)})}); },
		 "render_json.cpp - qc_output_json #N: label is NULL"},
		{"a present minimum without type",
		 [] {
			 qc_perfdata record = int_record("x", 1);
			 // Marks a minimum as present without giving it a value, so its type is still unset.
			 record.min_present = true;
			 return check_of({with_records(with_state("a", STATE_OK), {record})});
		 },
		 "render_json.cpp - qc_output_json #N: value has no type"},
		{"a DEPENDENT subcheck under counts", [] { return check_of({with_state("db", STATE_DEPENDENT)}); },
		 "Unknown state in get_subcheck_summary"},
	};
	for (const FailureCase &c : cases) {
		// Built before the child run, so an exit there comes from rendering and not from putting
		// the tree together.
		qc_check check = c.build();
		auto outcome = run_until_exit([&check] { std::free(qc_output_json(check)); });
		EXPECT_EQ(qc::testing::without_line_numbers(outcome.out), c.message) << c.what;
		EXPECT_EQ(outcome.exit_status, STATE_UNKNOWN) << c.what;
	}
}

} // namespace
