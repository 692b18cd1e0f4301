// The help made from a table, compared whole: usage, description, aligned
// and wrapped entries, and the notes on the kinds in use.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "option_runs.h"
#include "texts.h"

namespace {

using qc::testing::parse_in_child;
using qc::testing::taken;

// Each entry brings out a different form in the help: no letter, no argument name (SIZE then comes
// from the kind), a default, a name too long for the column, repeatable, and no argument at all.
// The empty entry ends the table, as disk_line passes no count.
const qc_option disk_options[] = {
	{.name = "path", .letter = 'p', .kind = QC_OPTION_TEXT, .required = true, .help = "check the file system of PATH",
	 .argument = "PATH"},
	{.name = "inode-limit", .kind = QC_OPTION_INTEGER, .required = true, .help = "at most N inodes", .argument = "N"},
	{.name = "free", .letter = 'F', .kind = QC_OPTION_SIZE, .default_text = "1G",
	 .help = "the free space below which the check reports the file system as full, whatever the ranges say"},
	{.name = "max-time-since-last-write", .kind = QC_OPTION_DURATION, .help = "how stale a write may be",
	 .argument = "AGE"},
	{.name = "exclude", .letter = 'x', .kind = QC_OPTION_TEXT, .repeatable = true, .help = "skip TYPE",
	 .argument = "TYPE"},
	{.name = "local", .letter = 'l', .kind = QC_OPTION_NONE, .help = "only local file systems"},
	{},
};

// The blank line in the description separates paragraphs that are wrapped on their own. The two
// standard flags add -w and -c and, with them, the note on RANGE; operands end up in brackets in
// the usage.
const qc_command_line disk_line = {
	.name = "check_disk_space",
	.version = "2.0",
	.description = "Reports how full a file system is, and warns before it fills up: the used share of its space "
		       "and of its inodes against the ranges given.\n\nReads statvfs only.",
	.options = disk_options,
	.standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL,
	.operands = "MOUNT_POINT_OR_DEVICE...",
};

// Help texts start two columns after the widest entry that fits: "  -c, --critical RANGE" is 22
// wide, so they start after 24. Longer entries, such as --timeout with its argument, put their
// help on the next line at the same indent. The usage line wraps because the operands would bring
// its 59 columns to 86, and it goes on under the first option. Only the kinds RANGE, SIZE and
// DURATION have a closing note; text and integer options add none.
const std::string disk_help =
	"Usage: check_disk_space -p PATH --inode-limit N [OPTION]...\n"
	"                        [MOUNT_POINT_OR_DEVICE...]\n"
	"\n"
	"Reports how full a file system is, and warns before it fills up: the used share\n"
	"of its space and of its inodes against the ranges given.\n"
	"\n"
	"Reads statvfs only.\n"
	"\n"
	"Options:\n"
	"  -w, --warning RANGE   WARNING when a value lies outside RANGE\n"
	"  -c, --critical RANGE  CRITICAL when a value lies outside RANGE\n"
	"  -p, --path PATH       check the file system of PATH (required)\n"
	"      --inode-limit N   at most N inodes (required)\n"
	"  -F, --free SIZE       the free space below which the check reports the file\n"
	"                        system as full, whatever the ranges say (default: 1G)\n"
	"      --max-time-since-last-write AGE\n"
	"                        how stale a write may be\n"
	"  -x, --exclude TYPE    skip TYPE (repeatable)\n"
	"  -l, --local           only local file systems\n"
	"  -t, --timeout SECONDS[:STATE]\n"
	"                        stop after SECONDS, ending with STATE (default: no\n"
	"                        timeout; STATE CRITICAL)\n"
	"      --extra-opts[=SECTION][@FILE]\n"
	"                        read more options from SECTION of FILE (default:\n"
	"                        check_disk_space@/etc/qcplugin/plugins.ini)\n"
	"  -v, --verbose         report more detail (repeatable)\n"
	"  -h, --help            print this help and exit\n"
	"  -V, --version         print the name and version and exit\n"
	"\n"
	"A RANGE is 10 (0 to 10), 10: (10 or more), ~:10 (up to 10) or 10:20; after @ a\n"
	"value alerts inside it instead of outside.\n"
	"\n"
	"A SIZE is bytes, with an optional unit: K, M, G, T, P, E or KiB, MiB, ... for\n"
	"powers of 1024; KB, MB, ... for powers of 1000.\n"
	"\n"
	"A DURATION is seconds, or numbers with the units ms, s, m, h, d, w, largest\n"
	"first: 250ms, 90s, 1h30m.\n";

TEST(OptionHelp, IsMadeFromTheTable) {
	// The expected text names the file under /etc, so the result must not depend on a value the
	// variable has in the environment of whoever runs the tests.
	unsetenv("QC_EXTRA_OPTS_FILE");
	EXPECT_EQ(taken(qc_options_help(&disk_line)), disk_help);
	// --help prints it and ends with 0 before faults later on the line.
	auto outcome = parse_in_child(disk_line, {"-l", "--help", "--bogus"});
	// The line also lacks the required -p and --inode-limit, and help still comes first: neither
	// they nor --bogus turn the status into a failure.
	EXPECT_EQ(outcome.exit_status, 0);
	EXPECT_EQ(outcome.out, disk_help);
}

TEST(OptionHelp, LeavesOutWhatThePluginDoesNotHave) {
	// Everything but the name stays null or zero. With no standard flags there is no -w or -c and
	// so no note on RANGE, while the options every plugin gets remain, --version among them
	// although no version is set.
	const qc_command_line bare = {.name = "check_bare"};
	unsetenv("QC_EXTRA_OPTS_FILE");
	// The help column moves with the table: here the widest entry that fits is "  -V, --version"
	// with 15 columns, so the texts start after 17, not after 24 as above.
	EXPECT_EQ(taken(qc_options_help(&bare)),
		  "Usage: check_bare [OPTION]...\n"
		  "\n"
		  "Options:\n"
		  "  -t, --timeout SECONDS[:STATE]\n"
		  "                 stop after SECONDS, ending with STATE (default: no timeout;\n"
		  "                 STATE CRITICAL)\n"
		  "      --extra-opts[=SECTION][@FILE]\n"
		  "                 read more options from SECTION of FILE (default:\n"
		  "                 check_bare@/etc/qcplugin/plugins.ini)\n"
		  "  -v, --verbose  report more detail (repeatable)\n"
		  "  -h, --help     print this help and exit\n"
		  "  -V, --version  print the name and version and exit\n");
}

} // namespace
