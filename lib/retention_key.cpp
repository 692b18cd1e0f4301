// Enabling state retention: the key name, its default derived from the
// command line, and the location of the state file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <qcplugin/context.h>
#include <qcplugin/retention.h>

#include "internal/context.h"
#include "internal/fatal.h"
#include "internal/retention_access.h"
#include "internal/retention_session.h"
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

// The process's users and groups, asked for once.
struct Identity {
	uid_t real_user = 0;
	uid_t effective_user = 0;
	gid_t real_group = 0;
	gid_t effective_group = 0;
};

Identity identity_of_process() {
	Identity identity;
	uid_t saved_user = 0;
	gid_t saved_group = 0;
	getresuid(&identity.real_user, &identity.effective_user, &saved_user);
	getresgid(&identity.real_group, &identity.effective_group, &saved_group);
	return identity;
}

const char *location_prefix(const Identity &identity) {
	// A program running with another user's or group's rights must not let
	// its caller's environment choose where it writes.
	if (identity.real_user != identity.effective_user || identity.real_group != identity.effective_group) {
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

// The default key of the context's command line, into `key`: the first 20
// bytes of its digest as hex digits.
void derive_key(const varnel &context, qc::TextEnds ends, char (&key)[qc::derived_key_size]) {
	const qc::Sha256Digest digest = qc::sha256_of_texts(
		{context.argv, context.argc > 0 ? static_cast<std::size_t>(context.argc) : 0}, ends);
	// By hand: twenty snprintf calls cost more than the digest itself.
	constexpr char hex_digits[] = "0123456789abcdef";
	static_assert(sizeof key == 2 * key_digest_bytes + 1);
	for (std::size_t i = 0; i < key_digest_bytes; ++i) {
		key[2 * i] = hex_digits[digest[i] >> 4];
		key[2 * i + 1] = hex_digits[digest[i] & 0xf];
	}
	key[2 * key_digest_bytes] = '\0';
}

} // namespace

namespace qc {

state_key &require_state_key(const char *operation) {
	varnel &context = require_context();
	if (context.state == nullptr) {
		QC_FATAL_AT(state_not_enabled, operation);
	}
	return *context.state;
}

StateLocation locate_state(const state_key &key) {
	const Identity identity = identity_of_process();
	const char *prefix = location_prefix(identity);
	StateLocation location;
	location.user = identity.effective_user;
	location.prefix_length = std::strlen(prefix);
	const unsigned long user = location.user;
	if (asprintf(&location.directory, "%s/%lu/%s", prefix, user, key.plugin_name) < 0) {
		location.directory = nullptr;
	}
	return location;
}

StateLocation locate_state_of_file(const state_key &key) {
	if (key._filename == nullptr) {
		return locate_state(key);
	}
	StateLocation location;
	location.user = identity_of_process().effective_user;
	// "PREFIX/EUID/PLUGIN/KEY" as the plugin made it: the directory is what
	// comes before the key's name, and as the plugin's name may hold slashes
	// of its own, the user's level is found counting from the end.
	const std::size_t length = std::strlen(key._filename);
	const std::size_t name_length = std::strlen(key.name);
	const std::size_t directory_length = length > name_length ? length - name_length - 1 : 0;
	const std::size_t below = std::strlen(key.plugin_name) + name_length + 2;
	std::size_t user_start = length > below ? length - below : 0;
	while (user_start > 0 && key._filename[user_start - 1] != '/') {
		--user_start;
	}
	location.prefix_length = std::min(user_start > 0 ? user_start - 1 : 0, directory_length);
	location.directory = strndup(key._filename, directory_length);
	return location;
}

char *location_path(const StateLocation &location, const char *name) {
	char *path = nullptr;
	return asprintf(&path, "%s/%s", location.directory, name) >= 0 ? path : nullptr;
}

} // namespace qc

extern "C" {

const char *_vx_state_calculate_location_prefix(void) { return location_prefix(identity_of_process()); }

char *_vx_state_generate_key(void) {
	varnel &context = qc::require_context();
	// Each entry with its NUL: "a b" and "ab" keep apart.
	char key[qc::derived_key_size];
	derive_key(context, qc::TextEnds::terminated, key);
	char *copy = strdup(key);
	if (copy == nullptr) {
		QC_FATAL(strdup_failed);
	}
	return copy;
}

void vx_enable_state(const char *keyname, int expected_data_version) {
	varnel &context = qc::require_context();
	auto *key = static_cast<state_key *>(std::calloc(1, sizeof(state_key)));
	if (key == nullptr) {
		QC_FATAL(no_memory);
	}
	// Files of a derived key were named, before the entries' boundaries
	// counted, by the entries joined: a key without a file of its own yet
	// takes over that one's state once.
	char earlier_name[qc::derived_key_size] = "";
	if (keyname == nullptr) {
		key->name = _vx_state_generate_key();
		derive_key(context, qc::TextEnds::joined, earlier_name);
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
	qc::StateLocation location = qc::locate_state(*key);
	if (location.directory == nullptr || (key->_filename = qc::location_path(location, key->name)) == nullptr) {
		std::free(location.directory);
		qc::release_state_key(key);
		QC_FATAL(no_memory);
	}
	qc::release_state_key(context.state);
	context.state = key;
	qc::start_state_session(*key, location, earlier_name);
}

} // extern "C"
