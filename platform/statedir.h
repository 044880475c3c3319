// The one directory that holds everything the system shares between its
// processes: the registry, device sockets, service status, IPC endpoints.
// It is named by the environment variable SSA_STATE_DIR.
#pragma once

#include <string>

namespace plat {

// The state directory, or an empty string when SSA_STATE_DIR is not set.
std::string StateDir();

// For the command-line tools: true when SSA_STATE_DIR names the state
// directory; otherwise says so on stderr, as `program`, with how to set it.
bool RequireStateDir(const char* program);

// A path inside the state directory ("" when there is none).
std::string StatePath(const std::string& relative);

// Creates the state directory and the sub-directory `relative` (mode 0770),
// and on first creation records the host's computer name in the registry.
// Returns false (errno set) when it cannot.
bool EnsureStateDir(const std::string& relative = "");

// Creates a directory and its parents with the given mode; true when it exists
// afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0770);

}  // namespace plat
