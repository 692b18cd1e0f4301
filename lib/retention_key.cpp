// Enabling state retention: the key name, its default derived from the
// command line, and the location of the state file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "internal/fatal.h"
#include "internal/retention_access.h"
#include "internal/sha256.h"

namespace {

constexpr const char *default_prefix = "/usr/local/var";
constexpr std::size_t key_digest_bytes = 20;

bool is_key_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool is_valid_key_name(const char *name) {
	for (const char *c = name; *c != '\0'; ++c) {
		if (!is_key_character(*c)) {
			return false;
		}
	}
	return true;
}

// secure_getenv gives nothing in a program that runs with more rights than
// its caller, file capabilities included, where the user ids alone are equal.
const char *non_empty_environment(const char *name) {
	const char *value = secure_getenv(name);
	return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

namespace qc {

varnel &require_context() {
	if (this_varnel == nullptr) {
		QC_FATAL(no_context);
	}
	return *this_varnel;
}

state_key &require_state_key(const char *operation) {
	varnel &context = require_context();
	if (context.state == nullptr) {
		QC_FATAL_AT(state_not_enabled, operation);
	}
	return *context.state;
}

} // namespace qc

extern "C" {

const char *_vx_state_calculate_location_prefix(void) {
	// A program running with another user's or group's rights must not let
	// its caller's environment choose where it writes.
	if (getuid() != geteuid() || getgid() != getegid()) {
		return default_prefix;
	}
	if (const char *path = non_empty_environment("QC_STATE_PATH"); path != nullptr) {
		return path;
	}
	if (const char *path = non_empty_environment("VELDAR_PLUGIN_STATE_DIRECTORY"); path != nullptr) {
		return path;
	}
	return default_prefix;
}

char *_vx_state_generate_key(void) {
	varnel &context = qc::require_context();
	// The command line's entries without separators: "a b" and "ab" share a key.
	const qc::Sha256Digest digest =
		qc::sha256_of_texts({context.argv, context.argc > 0 ? static_cast<std::size_t>(context.argc) : 0});
	// By hand: twenty snprintf calls cost more than the digest itself.
	constexpr char hex_digits[] = "0123456789abcdef";
	char hex[2 * key_digest_bytes + 1];
	for (std::size_t i = 0; i < key_digest_bytes; ++i) {
		hex[2 * i] = hex_digits[digest[i] >> 4];
		hex[2 * i + 1] = hex_digits[digest[i] & 0xf];
	}
	hex[2 * key_digest_bytes] = '\0';
	char *key = strdup(hex);
	if (key == nullptr) {
		QC_FATAL(strdup_failed);
	}
	return key;
}

void vx_enable_state(const char *keyname, int expected_data_version) {
	varnel &context = qc::require_context();
	auto *key = static_cast<state_key *>(std::calloc(1, sizeof(state_key)));
	if (key == nullptr) {
		QC_FATAL(no_memory);
	}
	if (keyname == nullptr) {
		key->name = _vx_state_generate_key();
	} else if ((key->name = strdup(keyname)) == nullptr) {
		std::free(key);
		QC_FATAL(strdup_failed);
	}
	if (!is_valid_key_name(key->name)) {
		qc::release_state_key(key);
		QC_FATAL(invalid_key_name);
	}
	key->plugin_name = context.plugin_name;
	key->data_version = expected_data_version;
	if (asprintf(&key->_filename, "%s/%lu/%s/%s", _vx_state_calculate_location_prefix(),
		     static_cast<unsigned long>(geteuid()), key->plugin_name, key->name) < 0) {
		key->_filename = nullptr;
		qc::release_state_key(key);
		QC_FATAL(no_memory);
	}
	qc::release_state_key(context.state);
	context.state = key;
}

} // extern "C"
