// The string helpers, case by case.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "texts.h"

#include <qcplugin/utils_base.h>

namespace {

using qc::testing::run_in_child;
using qc::testing::taken;

TEST(Strip, RemovesTrailingBlanksTabsAndLineBreaksOnly) {
	// Vertical tab and form feed stay, so the set stripped is narrower than what isspace()
	// accepts. Blanks and breaks inside the text or at its front stay as well, and a text of
	// nothing but blanks becomes empty.
	const std::pair<const char *, const char *> cases[] = {
		{"text \t\r\n", "text"}, {"text\v", "text\v"}, {"text\f", "text\f"}, {" \t\n\r ", ""},
		{"  lead", "  lead"},   {"in  ner ", "in  ner"}, {"", ""},          {"a\n\vb\n", "a\n\vb"},
	};
	for (const auto &[input, expected] : cases) {
		std::string buffer = input;
		// strip() shortens the characters in place and the std::string keeps its old size, so the
		// result is read up to its NUL through c_str() and not compared as a std::string.
		strip(buffer.data());
		EXPECT_STREQ(buffer.c_str(), expected) << '"' << input << '"';
	}
}

TEST(Strnl, FindsTheStartOfTheNextLine) {
	// A run of line breaks counts as one, so empty lines are skipped: "a\n\n\r\nb\nc" leads to
	// "b\nc". Breaks with nothing after them give NULL, not a pointer to an empty line.
	const std::pair<const char *, const char *> cases[] = {
		{"no breaks", nullptr}, {"ends here\r\n", nullptr}, {"one\r\ntwo", "two"}, {"a\n\n\r\nb\nc", "b\nc"},
		{"\nfirst", "first"},   {"", nullptr},
	};
	for (const auto &[input, expected] : cases) {
		std::string buffer = input;
		char *next = strnl(buffer.data());
		if (expected == nullptr) {
			EXPECT_EQ(next, nullptr) << '"' << input << '"';
		} else {
			ASSERT_NE(next, nullptr) << '"' << input << '"';
			// The expected text is the tail of the input, which fixes its address: "one\r\ntwo"
			// has 8 characters and "two" has 3, so the pointer must be 5 past the start.
			EXPECT_EQ(next, buffer.data() + buffer.size() - std::strlen(expected)) << "a pointer into the text itself";
			EXPECT_STREQ(next, expected);
		}
	}
	EXPECT_EQ(strnl(nullptr), nullptr);
}

TEST(Strpcpy, CopiesTheLeadingPartAndGrowsOnlyWhenNeeded) {
	char *dest = strpcpy(nullptr, "host:5666", ":");
	EXPECT_STREQ(dest, "host");
	char *longer = strdup("a much longer text");
	// "host" and its NUL need 5 bytes and the old text holds 19, so the block is kept and the
	// pointer stays the same.
	char *reused = strpcpy(longer, "host:5666", ":");
	EXPECT_EQ(reused, longer) << "long enough: reused in place";
	EXPECT_STREQ(reused, "host");
	// With no stop characters the whole source is copied. It is longer than "host", so the block
	// may move and the result has to replace the old pointer.
	dest = strpcpy(dest, "everything", "");
	EXPECT_STREQ(dest, "everything");
	// The NULL result is not stored in dest, which still owns its block; overwriting it would leak
	// the text checked next.
	EXPECT_EQ(strpcpy(dest, nullptr, ":"), nullptr);
	EXPECT_STREQ(dest, "everything") << "a NULL source leaves dest alone";
	std::free(dest);
	std::free(reused);
}

TEST(Strpcat, AppendsTheLeadingPart) {
	char *text = strpcat(nullptr, "key=value", "=");
	EXPECT_STREQ(text, "key");
	text = strpcat(text, ".part;rest", ";");
	EXPECT_STREQ(text, "key.part");
	// The source starts with the stop character, so nothing is appended and the text stays as it
	// was.
	text = strpcat(text, ";nothing", ";");
	EXPECT_STREQ(text, "key.part");
	// Unlike strpcpy(), which returns NULL for a NULL source, this hands back the destination, so
	// assigning the result would lose nothing.
	EXPECT_EQ(strpcat(text, nullptr, ";"), text);
	std::free(text);
}

TEST(Strscpy, CopiesOrGivesNull) {
	EXPECT_EQ(taken(strscpy(nullptr, "copy me")), "copy me");
	EXPECT_EQ(strscpy(nullptr, nullptr), nullptr);
}

TEST(EscapedString, ExpandsEscapes) {
	// A backslash before a character with no special meaning is dropped and the character kept, so
	// \q gives q. A lone backslash at the end disappears: three in a row give one, from the first
	// pair.
	const std::pair<const char *, const char *> cases[] = {
		{"a\\nb", "a\nb"}, {"\\r\\t", "\r\t"}, {"back\\\\slash", "back\\slash"}, {"\\q\\\"", "q\""},
		{"end\\", "end"},  {"plain", "plain"}, {"", ""},                        {"\\\\\\", "\\"},
	};
	for (const auto &[input, expected] : cases) {
		EXPECT_EQ(taken(vx_escaped_string(input)), expected) << '"' << input << '"';
	}
}

TEST(ExtractValue, FindsTheFirstNonEmptyValueOfTheName) {
	struct Case {
		const char *list;
		const char *name;
		char sep;
		const char *expected;
	};
	// Names match whole, so "ab" does not find "abc". Blanks around names and values are trimmed,
	// and a value that is empty after trimming is passed over in favour of a later one: "a=  ;a=x"
	// gives "x". With a NUL as separator the list is never split, so the value of a runs on to
	// "1;b=2".
	const Case cases[] = {
		{.list = "a=1;ab=2", .name = "ab", .sep = ';', .expected = "2"},
		{.list = "ab=2;a=1", .name = "a", .sep = ';', .expected = "1"},
		{.list = "a=1;ab=2", .name = "a", .sep = ';', .expected = "1"},
		{.list = "  a  =  spaced value  ;b=3", .name = "a", .sep = ';', .expected = "spaced value"},
		{.list = "a=;a=second", .name = "a", .sep = ';', .expected = "second"},
		{.list = "a=  ;a=x", .name = "a", .sep = ';', .expected = "x"},
		{.list = "b=1;c=2", .name = "a", .sep = ';', .expected = nullptr},
		{.list = "abc=1", .name = "ab", .sep = ';', .expected = nullptr},
		{.list = "a", .name = "a", .sep = ';', .expected = nullptr},
		{.list = "a=", .name = "a", .sep = ';', .expected = nullptr},
		{.list = "", .name = "a", .sep = ';', .expected = nullptr},
		{.list = "x=1,y=2,z=3", .name = "z", .sep = ',', .expected = "3"},
		{.list = "host=web1\tport=80", .name = "port", .sep = '\t', .expected = "80"},
		{.list = "a=1;b=2", .name = "a", .sep = '\0', .expected = "1;b=2"},
		{.list = "name=value\n", .name = "name", .sep = ';', .expected = "value"},
	};
	for (const Case &c : cases) {
		char *found = vx_extract_value(c.list, c.name, c.sep);
		if (c.expected == nullptr) {
			EXPECT_EQ(found, nullptr) << c.list << " / " << c.name;
		} else {
			EXPECT_STREQ(found, c.expected) << c.list << " / " << c.name;
		}
		// The caller owns the value found and frees it in every round; free() accepts the NULL of
		// a name not found.
		std::free(found);
	}
}

TEST(IsInteger, AcceptsDigitsMinusAndBlanksWithinInt) {
	// True does not promise one usable number: "", "-", "1 2" and "--5" all pass. The int limits
	// apply to the leading number, so "5 9999999999" passes although its second number is too
	// large. A tab is not among the accepted blanks.
	const std::pair<const char *, bool> cases[] = {
		{"2147483647", true},  {"-2147483648", true}, {"2147483648", false}, {"-2147483649", false},
		{"99999999999999999999", false},              {"+1", false},         {"1.5", false},
		{"12a", false},        {"0x10", false},       {"", true},            {"-", true},
		{"1 2", true},         {"  42", true},        {"--5", true},         {"5 9999999999", true},
		{"\t1", false},        {"010", true},
	};
	for (const auto &[text, expected] : cases) {
		EXPECT_EQ(is_integer(text), expected) << '"' << text << '"';
	}
	EXPECT_FALSE(is_integer(nullptr));
}

// The effective user decides: a set-user-ID root program that another user
// starts runs as root, and root that has handed its rights to another user
// does not.
TEST(CheckIfRoot, FollowsTheEffectiveUser) {
	if (geteuid() != 0) {
		GTEST_SKIP() << "changing users needs root";
	}
	constexpr uid_t nobody = 65534;
	// Run in a child because the changed user IDs would otherwise stay with the test process and
	// affect the tests after it.
	auto outcome = run_in_child([] {
		std::printf("root=%d", vx_check_if_root());
		// The arguments are the real, effective and saved user. Here only the real user changes,
		// so the process keeps the right to make the next switch.
		if (setresuid(nobody, 0, 0) != 0) {
			return 1;
		}
		std::printf(" set-user-ID=%d", vx_check_if_root());
		if (setresuid(0, nobody, 0) != 0) {
			return 1;
		}
		std::printf(" handed-over=%d", vx_check_if_root());
		// Back to root, which the saved user allows, so that the leak checker
		// can still read the process at its exit.
		return setresuid(0, 0, 0) == 0 ? 0 : 1;
	});
	EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
	// The middle value shows that the real user is ignored, the last that a real and saved root do
	// not count.
	EXPECT_EQ(outcome.out, "root=1 set-user-ID=1 handed-over=0");
}

TEST(BadInput, LongAndOddTextsAreHandled) {
	std::string huge(1 << 20, 'x');
	std::string huge_escapes(1 << 20, '\\');
	// Each pair of backslashes yields one, so 1 << 20 of them shrink to 1 << 19.
	EXPECT_EQ(taken(vx_escaped_string(huge_escapes.c_str())), std::string(1 << 19, '\\'));
	// The bytes 0xff and 0xfe are negative where char is signed, and must come through unchanged.
	std::string list = huge + "=1;k=\xff\xfe";
	EXPECT_EQ(taken(vx_extract_value(list.c_str(), "k", ';')), "\xff\xfe");
	EXPECT_EQ(taken(vx_extract_value(list.c_str(), huge.c_str(), ';')), "1");
	std::string digits(1 << 20, '7');
	EXPECT_FALSE(is_integer(digits.c_str()));
	std::string spaces = "a" + std::string(1 << 20, ' ');
	strip(spaces.data());
	EXPECT_STREQ(spaces.c_str(), "a");
}

} // namespace
