// Every allocating operation, run with its k-th allocation failing for
// k = 1, 2, ... until it completes without reaching k: each run ends either
// normally with the right result, or with status 3 and one of the messages
// the operation may give. Never a signal, a hang, or a wrong result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "failing_allocator.h"
#include "output.h"
#include "qcplugin/tree_text.h"
#include "tap.h"
#include "tree_builders.h"
#include "utils_base.h"

namespace {

namespace fs = std::filesystem;
using namespace qc::testing;

// Runs the armed part of an operation with the chosen allocation failing.
class Armed {
public:
	// The object only stores k_; the counting starts in run, so whatever an operation builds
	// beforehand is not counted.
	explicit Armed(unsigned long k) : k_(k) {}
	template <class F>
	auto run(F &&operation) {
		// Armed directly before the call and disarmed directly after it. Each run arms k_ anew and
		// overwrites reached_, so in a body with two runs the last one decides.
		fail_allocation(k_);
		if constexpr (std::is_void_v<decltype(operation())>) {
			operation();
			reached_ = stop_failing_allocations() >= k_;
		} else {
			// The result is held so that injection is switched off before the caller compares or
			// frees it. An operation without a result cannot be held like this, hence the separate
			// branch above.
			auto result = operation();
			reached_ = stop_failing_allocations() >= k_;
			return result;
		}
	}
	// False means that the operation finished with fewer than k_ allocations, so no failure was
	// met and larger values of k_ would add nothing.
	[[nodiscard]] bool reached() const { return reached_; }

private:
	unsigned long k_;
	bool reached_ = false;
};

// Takes ownership of `text` and frees it whether or not it matches; a null text counts as a
// mismatch.
bool taken_equals(char *text, const char *expected) {
	bool same = text != nullptr && std::strcmp(text, expected) == 0;
	std::free(text);
	return same;
}

// Each test process has its own; ctest runs several at once.
const std::string state_prefix = "/tmp/qc_alloc_state_test_" + std::to_string(getpid());

struct Operation {
	const char *what;
	// The child's whole output must equal one of these once line numbers are masked. An empty list
	// means that no run may end with status 3.
	std::vector<std::string> messages; // "#N:" stands for any source line
	// Prepares, runs the armed part and tells whether the result is right.
	std::function<bool(Armed &)> body;
	// Checks what a run left behind, whichever way it ended.
	std::function<void(const ChildOutcome &)> after = [](const ChildOutcome &) {};
};

// The first half is the library's own wording, the second the system's text for ENOMEM, so the
// repetition is intended.
const std::string out_of_memory = "Cannot allocate memory: Cannot allocate memory";
const std::string formatting_failed = "failed malloc in xvasprintf\n";

// Only the two direct subchecks enter the counts in sample_text: "top" gives warning=1 and
// "second" gives ok=1, while "child" is printed but not counted. The records of both levels end up
// in one performance-data line.
qc_check sample_tree() {
	qc_subcheck child = with_records(with_state("child", STATE_OK), {int_record("b", 2, "B")});
	return check_of({with_children(with_records(with_state("top", STATE_WARNING), {int_record("a", 1)}), {child}),
			 with_state("second", STATE_OK)});
}

const char *const sample_text = "[WARNING] - ok=1, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - top\n"
				"\t\t\\_[OK] - child\n\n\t\\_[OK] - second\n|a=1;;; b=2B;;; \n";

// A state file "old" that a failed write must leave as it was.
void prepare_state(const char *key) {
	setenv("QC_STATE_PATH", state_prefix.c_str(), 1);
	// Static, so that the arrays outlive this function: the context set up with them is still in
	// use when the body reads or writes state.
	static char name[] = "check_alloc";
	static char *argv[] = {name, nullptr};
	vx_init("check_alloc", 1, argv);
	vx_enable_state(key, 1);
	// Written while nothing is armed, so every run starts from a complete file with time 100. It
	// also replaces a "new" left by the run before.
	vx_state_write_string(100, "old");
}

// Runs in the parent after every child, including those that ended with status 3 halfway through
// the armed call.
void expect_old_state_intact(const ChildOutcome &) {
	fs::path directory = state_prefix + "/" + std::to_string(geteuid()) + "/check_alloc";
	std::vector<std::string> files;
	for (const auto &entry : fs::directory_iterator(directory)) {
		files.push_back(entry.path().filename());
	}
	// A leftover temporary file would make the count two. The assertion also guards files[0]
	// below, since a failed ASSERT leaves this function.
	ASSERT_EQ(files.size(), 1u) << "no temporary file stays behind";
	std::ifstream file(directory / files[0]);
	std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// Time and text must belong together: 100 with "old" or 200 with "new". A mixed, cut or empty
	// file matches neither.
	EXPECT_TRUE(content == "# VX State file\n1\n1\n100\nold\n" || content == "# VX State file\n1\n1\n200\nnew\n")
		<< "a complete old or new file: " << content;
}

// Each body runs in a child process. What it does outside armed.run is preparation or checking and
// cannot fail by injection; only the call under test belongs inside.
const Operation operations[] = {
	{"rendering", {formatting_failed, "Unknown state in get_subcheck_summary"},
	 [](Armed &armed) {
		 qc_check check = sample_tree();
		 return taken_equals(armed.run([&] { return qc_fmt_output(check); }), sample_text);
	 }},
	{"rendering a deep tree", {formatting_failed},
	 [](Armed &armed) {
		 // The loop wraps the leaf 100 times and adds a sibling at each level, 201 subchecks in
		 // all. Only the outermost "level" stands directly in the check, so the expected line says
		 // ok=1 and names nothing deeper.
		 qc_subcheck current = with_state("leaf", STATE_OK);
		 for (int level = 0; level < 100; ++level) {
			 current = with_children(with_state("level", STATE_OK), {current, with_state("sibling", STATE_OK)});
		 }
		 qc_check check = check_of({current}, CLASSIC_FORMAT);
		 return taken_equals(armed.run([&] { return qc_fmt_output(check); }),
				     "OK: ok=1, warning=0, critical=0, unknown=0 - level");
	 }},
	{"state of a deep tree", {"result_tree.cpp - qc_compute_subcheck_state #N: malloc failed"},
	 [](Armed &armed) {
		 // The levels get OK merely as a default, so the leaf's CRITICAL has to rise through all
		 // 100 of them. A state lost on the way would give OK and count as a wrong result.
		 qc_subcheck current = with_state("leaf", STATE_CRITICAL);
		 for (int level = 0; level < 100; ++level) {
			 current = with_children(with_default("level", STATE_OK), {current, with_state("sibling", STATE_OK)});
		 }
		 qc_check check = check_of({current});
		 return armed.run([&] { return qc_compute_check_state(check); }) == STATE_CRITICAL;
	 }},
	{"tree building",
	 {"result_tree.cpp - qc_add_subcheck_to_check #N: malloc failed",
	  "result_tree.cpp - qc_add_subcheck_to_subcheck #N: malloc failed", "calloc failed\n"},
	 [](Armed &armed) {
		 // Here the building itself is armed. The rendering comes after it and unarmed, so a
		 // missing subcheck or record shows up in the text.
		 qc_check check = armed.run([] { return sample_tree(); });
		 return taken_equals(qc_fmt_output(check), sample_text);
	 }},
	{"performance-data texts", {formatting_failed},
	 [](Armed &armed) {
		 qc_perfdata record = int_record("x", 5, "s");
		 record.warn_present = true;
		 record.warn = parse_qc_range_string("@1.5:10");
		 return armed.run([&] {
			 // The integer bound prints as 10 but the fractional one with six decimals, 1.500000.
			 // taken_equals frees each text before the next is made.
			 return taken_equals(pd_to_string(record), "x=5s;@1.500000:10;;") &&
				taken_equals(pd_value_to_string(record.value), "5") &&
				taken_equals(qc_range_to_string(record.warn), "@1.500000:10");
		 });
	 }},
	{"performance-data lists", {"calloc failed\n", formatting_failed},
	 [](Armed &armed) {
		 pd_list *list = armed.run([] {
			 pd_list *made = pd_list_init();
			 pd_list_append(made, int_record("a", 1));
			 pd_list_append(made, int_record("b", 2));
			 pd_list_append(made, int_record("c", 3));
			 return made;
		 });
		 // Rendered once unarmed, which shows that the armed building left a complete list before
		 // the rendering is itself put to the test.
		 bool right = taken_equals(pd_list_to_string(*list), "a=1;;; b=2;;; c=3;;;");
		 // `right` stands last on purpose: placed first, a false value would skip the armed call,
		 // and reached_ would still describe the building.
		 right = armed.run([&] { return taken_equals(pd_list_to_string(*list), "a=1;;; b=2;;; c=3;;;"); }) && right;
		 pd_list_free(list);
		 return right;
	 }},
	{"xasprintf", {formatting_failed},
	 [](Armed &armed) {
		 char *text = nullptr;
		 int length = armed.run([&] { return xasprintf(&text, "%s=%d", "load", 42); });
		 return length == 7 && taken_equals(text, "load=42");
	 }},
	{"tree texts", {out_of_memory},
	 [](Armed &armed) {
		 return armed.run([] {
			 const char *first = qc_tree_text("%s=%d", "load", 42);
			 // The padding makes this text 20000 characters long. All three texts are compared
			 // only once the last is made, so a later one that damaged an earlier one would be
			 // noticed.
			 const char *own_chunk = qc_tree_text("%20000d", 7);
			 const char *after = qc_tree_text("%s", "after");
			 return std::strcmp(first, "load=42") == 0 && std::strlen(own_chunk) == 20000 &&
				std::strcmp(after, "after") == 0;
		 });
	 }},
	{"vx_init", {out_of_memory, "Cannot execute strdup: Cannot allocate memory"},
	 [](Armed &armed) {
		 armed.run([] { vx_init("check_alloc", 0, nullptr); });
		 return this_varnel != nullptr && std::strcmp(this_varnel->plugin_name, "check_alloc") == 0;
	 }},
	{"range parsing", {out_of_memory},
	 [](Armed &armed) {
		 range *parsed = armed.run([] { return parse_range_string("@10:20"); });
		 qc_range newer = armed.run([] { return parse_qc_range_string("@10:20"); });
		 // The older parser stores plain numbers and a copy of its text, the newer one typed
		 // values. The text must be freed before the struct that points to it.
		 bool right = parsed->alert_on == 1 && parsed->start == 10 && parsed->end == 20 &&
			      std::strcmp(parsed->text, "@10:20") == 0 && newer.alert_on && newer.end.pd_int == 20;
		 std::free(parsed->text);
		 std::free(parsed);
		 return right;
	 }},
	{"thresholds", {out_of_memory},
	 [](Armed &armed) {
		 thresholds *pair = nullptr;
		 int result = armed.run([&] { return _set_thresholds(&pair, "10", "~:20"); });
		 // "10" means 0 to 10 and "~:20" anything up to 20. So 15 leaves only the warning range,
		 // while 25 leaves both and the critical one wins.
		 return result == 0 && pair != nullptr && get_status(15, pair) == STATE_WARNING && get_status(25, pair) == STATE_CRITICAL;
	 }},
	{"string helpers", {"failed realloc in strpcpy\n", "failed malloc in strscat\n", formatting_failed, out_of_memory},
	 [](Armed &armed) {
		 return armed.run([] {
			 // Each call stops at the colon: "host:5666" gives "host", then ".example:1" adds
			 // ".example". The verdict is kept in `right` because the text is freed before the
			 // other helpers run.
			 char *copied = strpcpy(nullptr, "host:5666", ":");
			 copied = strpcat(copied, ".example:1", ":");
			 bool right = std::strcmp(copied, "host.example") == 0;
			 std::free(copied);
			 return right && taken_equals(strscpy(nullptr, "copy"), "copy") &&
				taken_equals(vx_escaped_string("a\\tb"), "a\tb") &&
				taken_equals(vx_extract_value("a=1;b= 2 ", "b", ';'), "2");
		 });
	 }},
	{"enabling state with a key", {out_of_memory, "Cannot execute strdup: Cannot allocate memory"},
	 [](Armed &armed) {
		 vx_init("check_alloc", 0, nullptr);
		 armed.run([] { vx_enable_state("named", 3); });
		 return std::strcmp(this_varnel->state->name, "named") == 0 && this_varnel->state->data_version == 3;
	 }},
	// libcrypto 3.0 itself crashes when some of its own allocations fail (a
	// null lock in EVP_MD_fetch, also in a program of five calls): its own
	// allocations are spared, the library's are not.
	{"enabling state with a derived key",
	 {out_of_memory, "Cannot execute strdup: Cannot allocate memory", "Cannot compute the SHA-256 digest of the command line"},
	 [](Armed &armed) {
		 static char program[] = "check_alloc";
		 static char *argv[] = {program, nullptr};
		 spare_allocations_of("libcrypto");
		 vx_init("check_alloc", 0, argv);
		 armed.run([] { vx_enable_state(nullptr, 1); });
		 // No arguments are counted, so the derived key is the same in every run and can be
		 // compared with a constant. It has 40 hex digits, fewer than the 64 of a whole SHA-256
		 // digest.
		 return std::strcmp(this_varnel->state->name, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4") == 0;
	 }},
	{"writing state", {out_of_memory, "Unable to open temporary state file"},
	 [](Armed &armed) {
		 prepare_state("write");
		 armed.run([] { vx_state_write_string(200, "new"); });
		 // Read back with nothing armed. A write that failed but returned normally would still
		 // show "old" here and be reported as a wrong result.
		 state_data *data = vx_state_read();
		 return data != nullptr && std::strcmp(static_cast<const char *>(data->data), "new") == 0;
	 },
	 expect_old_state_intact},
	{"reading state", {out_of_memory, "Cannot execute strdup: Cannot allocate memory"},
	 [](Armed &armed) {
		 prepare_state("read");
		 state_data *data = armed.run([] { return vx_state_read(); });
		 return data != nullptr && std::strcmp(static_cast<const char *>(data->data), "old") == 0 && data->time == 100;
	 },
	 expect_old_state_intact},
	{"the TAP producer", {},
	 [](Armed &armed) {
		 armed.run([] {
			 plan_tests(4);
			 _gen_result(1, "f", "f.c", 1, "name %d", 1);
			 skip(1, "why %s", "not");
			 todo_start("later %s", "on");
			 _gen_result(0, "f", "f.c", 2, "broken");
			 todo_end();
			 _gen_result(1, "f", "f.c", 3, nullptr);
		 });
		 return true;
	 },
	 [](const ChildOutcome &outcome) {
		 // Cuts off the result line that the test prints after the body, leaving only the TAP
		 // text.
		 std::string out = outcome.out.substr(0, outcome.out.rfind("\nresult="));
		 const std::string named[] = {"1..4\nok 1 - name 1\n", "1..4\nok 1 - libtap malloc issue\n"};
		 const std::string skipped[] = {"ok 2 # skip why not\n", "ok 2 # skip libtap():malloc() failed\n"};
		 const std::string todo[] = {"not ok 3 - broken # TODO later on\n", "not ok 3 - libtap malloc issue # TODO later on\n",
					     "not ok 3 - broken # TODO libtap malloc issue\n",
					     "not ok 3 - libtap malloc issue # TODO libtap malloc issue\n"};
		 // Tries all 2 * 2 * 4 = 16 combinations of normal and substitute texts. The numbering and
		 // the plan line must be right in each of them.
		 bool matched = false;
		 for (const auto &a : named) {
			 for (const auto &b : skipped) {
				 for (const auto &c : todo) {
					 matched = matched || out == a + b + c + "ok 4\n";
				 }
			 }
		 }
		 EXPECT_TRUE(matched) << out;
	 }},
};

class AllocationFailure : public ::testing::TestWithParam<Operation> {};

TEST_P(AllocationFailure, EndsRightOrWithItsMessage) {
	const Operation &operation = GetParam();
	// Cleared once per operation, not per k: the write and read rows use different keys, and a
	// file left by one would break the other's count of one.
	fs::remove_all(state_prefix);
	unsigned long k = 1;
	// The bound only keeps the loop finite; normally it ends at the break, when k exceeds the
	// number of allocations.
	for (; k < 100000; ++k) {
		// A fresh process for every k, because a failed allocation may end the process and the
		// library keeps its context between calls.
		ChildOutcome outcome = run_in_child([&] {
			// Unbuffered, so that text written before an abrupt end is not lost and stdio needs no
			// buffer of its own during the armed part.
			std::setbuf(stdout, nullptr);
			Armed armed(k);
			bool right = operation.body(armed);
			std::printf("\nresult=%s reached=%d", right ? "right" : "wrong", armed.reached() ? 1 : 0);
			return 0;
		});
		ASSERT_EQ(outcome.signal, 0) << operation.what << ": allocation " << k << " ended with a signal";
		// Called before the exit status is judged, so that the `continue` below cannot skip it.
		operation.after(outcome);
		if (outcome.exit_status == 3) {
			// The process ended inside the body, so the result line was never printed and the
			// output is the message alone.
			std::string message = without_line_numbers(outcome.out);
			EXPECT_NE(std::find(operation.messages.begin(), operation.messages.end(), message), operation.messages.end())
				<< operation.what << ": allocation " << k << " gave '" << message << "'";
			continue;
		}
		ASSERT_EQ(outcome.exit_status, 0) << operation.what << ": allocation " << k << ": " << outcome.out;
		EXPECT_NE(outcome.out.find("result=right"), std::string::npos)
			<< operation.what << ": allocation " << k << " failed and the result is wrong: " << outcome.out;
		// First k that no allocation reached. With four allocations, k = 1 to 4 each meet a
		// failure and k = 5 stops here, so k - 1 = 4 is recorded.
		if (outcome.out.find("reached=0") != std::string::npos) {
			break;
		}
	}
	RecordProperty("allocation_sites", static_cast<int>(k - 1));
	std::printf("%s: %lu allocations reached\n", operation.what, k - 1);
	fs::remove_all(state_prefix);
}

// Each row of the table becomes a test of its own; a new row needs no further registration.
INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailure, ::testing::ValuesIn(operations), case_name<Operation>);

} // namespace
