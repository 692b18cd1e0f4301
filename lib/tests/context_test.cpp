// The plugin context, the fatal exit and the allocating formatters.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#ifdef QC_FAILING_ALLOCATOR
#include "failing_allocator.h"
#endif
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::run_until_exit;

// Drives the plugin's process-wide context, this_varnel, through creation, argument change and
// release, and checks the state left after each call. Tests of die run in a child process through
// run_until_exit, because die ends the process; its exit status and captured streams are compared
// instead.
class Context : public ::testing::Test {
protected:
	// A second vx_init changes nothing while a context exists, so one left over here would make
	// the next test see the previous name and arguments.
	void TearDown() override { vx_cleanup(); }
};

// The context keeps the argv pointer itself, as the address comparisons below show, so these
// arrays live at namespace scope and outlast each context.
char first_name[] = "check_first";
char *first_argv[] = {first_name, nullptr};
char second_name[] = "check_second";
char *second_argv[] = {second_name, nullptr};

TEST_F(Context, AbsentUntilCreatedAndAfterCleanup) {
	// Starts from a non-null dummy, so the null check proves that _get_varnel wrote to the
	// pointer.
	varnel *context = reinterpret_cast<varnel *>(1);
	_get_varnel(&context);
	EXPECT_EQ(context, nullptr);
	vx_cleanup(); // without a context: no effect
	EXPECT_EQ(this_varnel, nullptr);

	vx_init("check_first", 1, first_argv);
	_get_varnel(&context);
	ASSERT_NE(context, nullptr);
	EXPECT_STREQ(context->plugin_name, "check_first");
	EXPECT_EQ(context->argc, 1);
	EXPECT_EQ(context->argv, first_argv);
	EXPECT_EQ(context->state, nullptr);

	vx_cleanup();
	EXPECT_EQ(this_varnel, nullptr);
}

TEST_F(Context, KeepsAPrivateCopyOfTheName) {
	char name[] = "check_copy";
	vx_init(name, 0, nullptr);
	// With a borrowed pointer, the context would now read "Xheck_copy".
	name[0] = 'X';
	EXPECT_STREQ(this_varnel->plugin_name, "check_copy");
}

TEST_F(Context, SecondInitChangesNothing) {
	vx_init("check_first", 1, first_argv);
	vx_init("check_second", 1, second_argv);
	EXPECT_STREQ(this_varnel->plugin_name, "check_first");
	EXPECT_EQ(this_varnel->argv, first_argv);
}

TEST_F(Context, InitAfterCleanupMakesAFreshContext) {
	vx_init("check_first", 1, first_argv);
	vx_cleanup();
	vx_init("check_second", 1, second_argv);
	EXPECT_STREQ(this_varnel->plugin_name, "check_second");
}

TEST_F(Context, SetArgsReplacesTheCommandLine) {
	vx_init("check_first", 1, first_argv);
	vx_set_args(1, second_argv);
	EXPECT_EQ(this_varnel->argc, 1);
	EXPECT_EQ(this_varnel->argv, second_argv);
}

TEST_F(Context, CleanupReleasesTheStateKeyAndItsData) {
	vx_init("check_first", 1, first_argv);
	// The key and its data are built by hand from calloc and strdup blocks, because vx_cleanup
	// takes over ownership and frees each of them; calloc leaves the unset fields zero.
	auto *data = static_cast<state_data *>(std::calloc(1, sizeof(state_data)));
	data->data = strdup("kept");
	auto *key = static_cast<state_key *>(std::calloc(1, sizeof(state_key)));
	key->name = strdup("key");
	key->plugin_name = this_varnel->plugin_name;
	key->_filename = strdup("/nonexistent/key");
	key->state_data = data;
	this_varnel->state = key;
#ifdef QC_FAILING_ALLOCATOR
	// The plugin name is the context's own: the key only borrows it.
	qc::testing::watch_releases({this_varnel, this_varnel->plugin_name, key, key->name, key->_filename, data, data->data});
#endif
	vx_cleanup(); // under the sanitizers, LeakSanitizer reports anything left behind
	EXPECT_EQ(this_varnel, nullptr);
#ifdef QC_FAILING_ALLOCATOR
	EXPECT_EQ(qc::testing::watched_releases(), 7U) << "every block of the context, its key and its data is freed";
#endif
}

TEST(Settings, InitialValues) {
	EXPECT_EQ(timeout_interval, 10u);
	EXPECT_EQ(timeout_state, STATE_CRITICAL);
}

TEST(Die, PrintsExactlyTheFormattedTextAndExitsWithTheResult) {
	auto outcome = run_until_exit([] { die(STATE_CRITICAL, "%s=%d;", "load", 7); });
	EXPECT_EQ(outcome.exit_status, 2);
	EXPECT_EQ(outcome.out, "load=7;");
	EXPECT_EQ(outcome.err, "");
}

TEST(Die, NullFormatPrintsNothing) {
	auto outcome = run_until_exit([] { die(STATE_WARNING, nullptr); });
	EXPECT_EQ(outcome.exit_status, 1);
	EXPECT_EQ(outcome.out, "");
}

// An exit handler sees the context already released by die.
void report_context_at_exit() { std::fputs(this_varnel == nullptr ? " released" : " kept", stdout); }

TEST(Die, ReleasesTheContextBeforeExitHandlersRun) {
	auto outcome = run_until_exit([] {
		// Registered in the child only, before die calls it on the way out; its text therefore
		// follows "bye" on the same stdout.
		std::atexit(report_context_at_exit);
		vx_init("check_first", 1, first_argv);
		die(STATE_UNKNOWN, "bye");
	});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, "bye released");
}

TEST(Xasprintf, ReturnsTheLengthAndANewString) {
	char *text = nullptr;
	EXPECT_EQ(xasprintf(&text, "%s", "abc"), 3);
	EXPECT_STREQ(text, "abc");
	std::free(text);
	// Set back to null so that the next check shows the call itself stored a string, even for a
	// length of 0.
	text = nullptr;
	EXPECT_EQ(xasprintf(&text, "%s", ""), 0);
	ASSERT_NE(text, nullptr) << "an empty result is an empty string, not null";
	EXPECT_STREQ(text, "");
	std::free(text);
}

} // namespace
