// The result tree: state precedence, derivation, state names and the rules
// by which copies share lists.
#include <gtest/gtest.h>

#include <qcplugin/common.h>
#include <qcplugin/output.h>
#include "tree_builders.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::check_of;
using qc::testing::with_children;
using qc::testing::with_default;
using qc::testing::with_state;

// Lies outside the named states, which run from 0 to 4, so it exercises how unlisted values are
// ranked and passed on.
constexpr auto state9 = static_cast<qc_state_enum>(9);

TEST(MaxStateAlt, FollowsSeverityNotNumericOrder) {
	struct Case {
		unsigned a, b, expected;
	};
	// Worst first, the pairs give CRITICAL, WARNING, UNKNOWN, DEPENDENT, OK, then values outside
	// the five. By number UNKNOWN (3) would beat WARNING (1), yet WARNING is expected. Two outside
	// values fall back to the larger number, compared unsigned: 0xFFFFFFFF beats 5, though as a
	// signed -1 it would lose.
	const Case cases[] = {
		{STATE_WARNING, STATE_UNKNOWN, STATE_WARNING},   {STATE_UNKNOWN, STATE_DEPENDENT, STATE_UNKNOWN},
		{STATE_OK, STATE_DEPENDENT, STATE_DEPENDENT},    {STATE_CRITICAL, STATE_WARNING, STATE_CRITICAL},
		{STATE_OK, 7, STATE_OK},                         {7, STATE_DEPENDENT, STATE_DEPENDENT},
		{5, 7, 7},                                       {0xFFFFFFFFu, 5, 0xFFFFFFFFu},
		{STATE_OK, STATE_OK, STATE_OK},
	};
	for (const Case &c : cases) {
		auto a = static_cast<qc_state_enum>(c.a);
		auto b = static_cast<qc_state_enum>(c.b);
		// Both argument orders are checked, since states are folded in list order and the result
		// must not depend on which side a state arrives.
		EXPECT_EQ(max_state_alt(a, b), c.expected) << c.a << " with " << c.b;
		EXPECT_EQ(max_state_alt(b, a), c.expected) << c.b << " with " << c.a;
	}
}

TEST(StateNames, TextOfEveryValue) {
	// Numbers on either side of the range, here 5 and -1, read as UNKNOWN rather than giving a
	// null or empty text.
	const std::pair<int, const char *> cases[] = {{0, "OK"},      {1, "WARNING"}, {2, "CRITICAL"}, {3, "UNKNOWN"},
						      {4, "DEPENDENT"}, {5, "UNKNOWN"}, {-1, "UNKNOWN"}};
	for (const auto &[state, name] : cases) {
		EXPECT_STREQ(state_text(state), name) << state;
	}
}

TEST(StateNames, ParsingAcceptsNamesInAnyCaseAndLoneDigits) {
	// The whole text has to match. "03", " 3" and "+1" would pass a general number parser but are
	// refused here, as is trailing text in "OK " and "OKAY". State 4 is refused both as digit and
	// as name, so the text that state_text gives for it cannot be parsed back.
	const std::pair<const char *, int> cases[] = {
		{"OK", 0},       {"oK", 0},        {"0", 0},         {"warning", 1}, {"1", 1},   {"critical", 2},
		{"CriTical", 2}, {"2", 2},         {"UNKNOWN", 3},   {"3", 3},       {"4", ERROR}, {"DEPENDENT", ERROR},
		{"", ERROR},     {"03", ERROR},    {" 3", ERROR},    {"+1", ERROR},  {"OK ", ERROR}, {"OKAY", ERROR},
	};
	for (const auto &[text, expected] : cases) {
		EXPECT_EQ(qc_translate_state(text), expected) << '"' << text << '"';
	}
	// Null is checked apart from the table because the loop's failure message streams the text,
	// which needs a real string.
	EXPECT_EQ(qc_translate_state(nullptr), ERROR);
}

TEST(SubcheckState, ExplicitStateWinsOverDefault) {
	qc_subcheck sc = qc_subcheck_init();
	EXPECT_EQ(qc_compute_subcheck_state(sc), STATE_UNKNOWN);
	sc = qc_set_subcheck_default_state(sc, STATE_CRITICAL);
	EXPECT_EQ(qc_compute_subcheck_state(sc), STATE_CRITICAL);
	// The setters hand back the changed record, so the result has to be assigned or the change is
	// lost.
	sc = qc_set_subcheck_state(sc, STATE_OK);
	EXPECT_EQ(qc_compute_subcheck_state(sc), STATE_OK);
	sc = qc_set_subcheck_default_state(sc, STATE_WARNING);
	EXPECT_EQ(qc_compute_subcheck_state(sc), STATE_OK) << "a new default does not clear the explicit state";
}

TEST(SubcheckState, DerivedFromChildrenUnlessExplicit) {
	struct Case {
		const char *what;
		qc_subcheck tree;
		qc_state_enum expected;
	};
	// Without an explicit state, a subcheck yields the worst of its default and its children's
	// computed states; an explicit one cuts off everything below it. So a CRITICAL grandchild
	// under an explicit OK child counts as OK, but under a child with only a default it makes the
	// child CRITICAL and then the parent. The last two rows differ because a leaf has nothing to
	// combine with and returns 9 unchanged, while one OK child is enough to outrank it.
	const Case cases[] = {
		{"explicit WARNING ignores an OK child", with_children(with_state("p", STATE_WARNING), {with_state("c", STATE_OK)}),
		 STATE_WARNING},
		{"initial default UNKNOWN beats an OK child", with_children(with_default("p", STATE_UNKNOWN), {with_state("c", STATE_OK)}),
		 STATE_UNKNOWN},
		{"default OK follows an OK child", with_children(with_default("p", STATE_OK), {with_state("c", STATE_OK)}), STATE_OK},
		{"explicit OK child hides a CRITICAL grandchild",
		 with_children(with_default("p", STATE_OK),
			       {with_children(with_state("c", STATE_OK), {with_state("g", STATE_CRITICAL)})}),
		 STATE_OK},
		{"a CRITICAL grandchild rises through non-explicit levels",
		 with_children(with_default("p", STATE_OK),
			       {with_children(with_default("c", STATE_OK), {with_state("g", STATE_CRITICAL)})}),
		 STATE_CRITICAL},
		{"WARNING outranks a later UNKNOWN sibling",
		 with_children(with_default("p", STATE_OK), {with_state("a", STATE_WARNING), with_state("b", STATE_UNKNOWN)}),
		 STATE_WARNING},
		{"a leaf keeps a default outside 0 to 4", with_default("p", state9), state9},
		{"an outside value loses against OK", with_children(with_default("p", state9), {with_state("c", STATE_OK)}), STATE_OK},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(qc_compute_subcheck_state(c.tree), c.expected) << c.what;
	}
}

TEST(CheckState, CombinesTopLevelSubchecks) {
	EXPECT_EQ(qc_compute_check_state(check_of({with_default("only", STATE_CRITICAL)})), STATE_CRITICAL);
	// Unlike a leaf subcheck, which reports 9 as it stands, the check does not pass an outside
	// value on to its caller.
	EXPECT_EQ(qc_compute_check_state(check_of({with_state("only", state9)})), STATE_OK) << "always one of the five";
	EXPECT_EQ(qc_compute_check_state(check_of({with_state("a", STATE_OK), with_state("b", STATE_DEPENDENT)})),
		  STATE_DEPENDENT);
	// The worse state comes second here and first in the sibling case for subchecks, so neither
	// the first nor the last entry wins by its position.
	EXPECT_EQ(qc_compute_check_state(check_of({with_state("a", STATE_UNKNOWN), with_state("b", STATE_WARNING)})),
		  STATE_WARNING);
}

// A check that recorded nothing must not pass for a success, so the empty list gives UNKNOWN and
// not OK.
TEST(CheckState, WithoutSubchecksIsUnknown) { EXPECT_EQ(qc_compute_check_state(qc_check_init()), STATE_UNKNOWN); }

TEST(TreeBuilding, NewRecordsHaveTheirInitialValues) {
	qc_check check = qc_check_init();
	EXPECT_EQ(check.format, ICINGA2_FORMAT);
	EXPECT_EQ(check.summary, nullptr);
	EXPECT_EQ(check.subchecks, nullptr);
	qc_subcheck sc = qc_subcheck_init();
	// This OK is not yet a result: while state_set_explicitly is false the computed state comes
	// from default_state, so a fresh subcheck counts as UNKNOWN.
	EXPECT_EQ(sc.state, STATE_OK);
	EXPECT_EQ(sc.default_state, STATE_UNKNOWN);
	EXPECT_FALSE(sc.state_set_explicitly);
	EXPECT_EQ(sc.output, nullptr);
	EXPECT_EQ(sc.perfdata, nullptr);
	EXPECT_EQ(sc.subchecks, nullptr);
}

TEST(TreeBuilding, SubchecksKeepTheOrderOfAdding) {
	qc_check check = check_of({with_state("a", STATE_OK), with_state("b", STATE_OK), with_state("c", STATE_OK)});
	std::string order;
	// Each output is a single letter, so the joined string shows the list order directly; adding
	// at the head would give "cba".
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		order += node->subcheck.output;
	}
	EXPECT_EQ(order, "abc");
}

TEST(TreeBuilding, AddingStoresACopy) {
	qc_subcheck sc = with_state("sc", STATE_OK);
	qc_check check = check_of({sc});
	// Both changes touch only the local record. The stored node has its own state and its own
	// output pointer, which still points to "sc".
	sc = qc_set_subcheck_state(sc, STATE_CRITICAL);
	sc.output = "changed";
	EXPECT_EQ(qc_compute_check_state(check), STATE_OK);
	EXPECT_STREQ(check.subchecks->subcheck.output, "sc");
}

TEST(TreeBuilding, ChildrenAddedAfterTheCopyShowOnlyThroughAnExistingList) {
	// Copying a subcheck copies the pointer to its list, not the nodes. Both copies of p therefore
	// start at the same "first" node, and a node linked behind it is seen from either. The list
	// pointer of q is still null when copied, so a later add sets it in the local record alone.
	qc_subcheck had_a_child = with_children(with_default("p", STATE_OK), {with_state("first", STATE_OK)});
	qc_subcheck had_none = with_default("q", STATE_OK);
	qc_check check = check_of({had_a_child, had_none});
	qc_add_subcheck_to_subcheck(&had_a_child, with_state("second", STATE_CRITICAL));
	qc_add_subcheck_to_subcheck(&had_none, with_state("late", STATE_CRITICAL));

	const qc_subcheck &stored_p = check.subchecks->subcheck;
	ASSERT_NE(stored_p.subchecks, nullptr);
	ASSERT_NE(stored_p.subchecks->next, nullptr) << "appended to the shared list";
	EXPECT_STREQ(stored_p.subchecks->next->subcheck.output, "second");
	EXPECT_EQ(check.subchecks->next->subcheck.subchecks, nullptr) << "a list started after the copy stays private";
	// The late child counts in the stored copy too: default OK and "first" OK are outranked by
	// "second". Adding to a subcheck after it was stored can thus change the check's result.
	EXPECT_EQ(qc_compute_subcheck_state(stored_p), STATE_CRITICAL);
}

TEST(TreeBuilding, SummaryIsStoredAsGiven) {
	qc_check check = qc_check_init();
	const char *first = "first";
	const char *second = "second";
	qc_add_summary(&check, first);
	qc_add_summary(&check, second);
	// On const char pointers EXPECT_EQ compares addresses, not text. The summary is kept without a
	// copy, so the caller's string must outlive the check, and a second call replaces the first.
	EXPECT_EQ(check.summary, second);
}

} // namespace
