// Every text with which the library ends the process, one entry a line:
//   X(name, area, form, text)
//
// area decides, by one rule, whether the text passes through the message
// catalogue (dcgettext, default text domain, LC_MESSAGES) before it is
// printed:
//   base    - the base utilities (plugin context, ranges and thresholds,
//             string helpers, state retention) and the options, counters
//             and log tails: looked up first;
//   results - the result tree, rendering and performance data: printed as
//             they stand.
// form says what fills the text:
//   plain     - nothing;
//   system    - its one "%s" is the system's text for errno, taken before
//               the lookup;
//   args      - the caller's arguments, in the order of the placeholders;
//   step      - nothing, and it is framed as "FILE - OPERATION #LINE: text"
//               with the source file, operation and source line of the
//               failing step;
//   step_args - framed as step, the text filled by the caller's arguments.
//
// In each area the texts above "added by the library" are the ones plugins
// have always seen; they stay byte for byte, even where one names a sister
// operation ("failed malloc in strscat\n" comes from strpcat): callers may
// match them. The texts the library adds itself have one style: framed as a
// failing step (form step or step_args), in lower case, without a newline.
//
// Adding a text is one line here, ended through QC_FATAL, QC_FATAL_WITH or
// QC_FATAL_AT (fatal.h) by its name, and a case in
// lib/tests/fatal_texts_test.cpp, which fails for an entry without one.
#ifndef QCPLUGIN_INTERNAL_FATAL_TEXTS_H
#define QCPLUGIN_INTERNAL_FATAL_TEXTS_H

// clang-format off
#define QC_FATAL_TEXTS(X) \
	X(no_memory,               base,    system,    "Cannot allocate memory: %s") \
	X(strdup_failed,           base,    system,    "Cannot execute strdup: %s") \
	X(no_context,              base,    plain,     "This requires vx_init to be called") \
	X(formatting_failed,       base,    plain,     "failed malloc in xvasprintf\n") \
	X(strpcpy_no_memory,       base,    plain,     "failed realloc in strpcpy\n") \
	X(strpcat_no_memory,       base,    plain,     "failed malloc in strscat\n") \
	X(range_format_incorrect,  base,    plain,     "Range format incorrect") \
	X(invalid_key_name,        base,    plain,     "Invalid character for keyname - only alphanumerics or '_'") \
	X(directory_not_created,   base,    args,      "Cannot create directory: %s") \
	X(temporary_not_created,   base,    plain,     "Cannot create temporary filename") \
	X(temporary_not_opened,    base,    plain,     "Unable to open temporary state file") \
	X(temporary_not_written,   base,    plain,     "Error writing temp file") \
	X(temporary_not_renamed,   base,    plain,     "Cannot rename state temp file") \
	/* added by the library: */ \
	X(plugin_name_null,        base,    step,      "plugin name is NULL") \
	X(range_text_null,         base,    step,      "range text is NULL") \
	X(range_null,              base,    step,      "range is NULL") \
	X(thresholds_null,         base,    step,      "thresholds are NULL") \
	X(judged_value_untyped,    base,    step,      "value has no type") \
	X(judged_start_untyped,    base,    step,      "finite range start has no type") \
	X(judged_end_untyped,      base,    step,      "finite range end has no type") \
	X(printed_bound_untyped,   base,    step,      "finite bound has no type") \
	X(state_not_enabled,       base,    step,      "state retention is not enabled") \
	X(key_without_record,      base,    step,      "the key has no state data record") \
	X(data_text_null,          base,    step,      "data text is NULL") \
	X(directory_sync_failed,   base,    step_args, "cannot sync the state directory: %s") \
	X(data_text_with_line_feed, base,   step,      "data text holds a line feed") \
	X(directory_not_opened,    base,    step_args, "cannot open state directory %s: %s") \
	X(directory_foreign,       base,    step_args, "state directory %s is owned by user %lu, not by user %lu") \
	X(directory_shared,        base,    step_args, "state directory %s is writable by group or others") \
	X(directory_is_link,       base,    step_args, "state directory %s is a symbolic link") \
	X(directory_not_directory, base,    step_args, "state directory %s is not a directory") \
	X(prefix_shared,           base,    step_args, "state prefix %s is writable by group or others and not sticky") \
	X(state_not_read,          base,    step_args, "cannot read the state file %s: %s") \
	X(command_line_null,       base,    step,      "the command line or argv is NULL") \
	X(plugin_unnamed,          base,    step,      "the plugin has no name") \
	X(options_null,            base,    step,      "no parsed options") \
	X(option_misdeclared,      base,    step_args, "option --%s: %s") \
	X(counters_null,           base,    step,      "counters are NULL") \
	X(counter_misdeclared,     base,    step_args, "counter %lu: %s") \
	X(lock_not_opened,         base,    step_args, "cannot open lock file %s.lock: %s") \
	X(lock_foreign,            base,    step_args, "lock file %s.lock is not a regular file of the effective user") \
	X(lock_failed,             base,    step_args, "cannot lock %s.lock: %s") \
	X(log_path_null,           base,    step,      "log path is NULL") \
	X(log_tail_null,           base,    step,      "log tail is NULL") \
	X(log_line_null,           base,    step,      "line is NULL") \
	X(log_not_read,            base,    step_args, "cannot read the log: %s") \
	X(calloc_failed,           results, plain,     "calloc failed\n") \
	X(invalid_value_mode,      results, plain,     "Invalid qc_perfdata mode\n") \
	X(untyped_values_compared, results, args,      "Error in %s line: %d!") \
	X(invalid_format,          results, plain,     "Invalid format") \
	X(unknown_summary_state,   results, plain,     "Unknown state in get_subcheck_summary") \
	X(node_no_memory,          results, step,      "malloc failed") \
	X(subcheck_output_null,    results, step,      "Sub check output is NULL") \
	/* added by the library: */ \
	X(check_null,              results, step,      "check is NULL") \
	X(parent_null,             results, step,      "parent subcheck is NULL") \
	X(subcheck_null,           results, step,      "subcheck is NULL") \
	X(list_null,               results, step,      "list is NULL") \
	X(list_without_record,     results, step,      "list holds no record") \
	X(label_null,              results, step,      "label is NULL") \
	X(value_untyped,           results, step,      "value has no type") \
	X(value_type_invalid,      results, step,      "value has no valid type") \
	X(range_start_untyped,     results, step,      "finite range start has no type") \
	X(range_end_untyped,       results, step,      "finite range end has no type") \
	X(record_null,             results, step,      "record is NULL") \
	X(record_thresholds_null,  results, step,      "thresholds are NULL")
// clang-format on

#endif
