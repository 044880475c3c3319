// The simulator daemon's control socket: one command line in, a reply that
// ends with an empty line out.
#pragma once

#include <string>

namespace qvxsim {

// $SSA_STATE_DIR/qvxsim/control
std::string ControlSocketPath();

// Sends one command to the running daemon. False when no daemon answers;
// `reply` then says why.
bool SendControl(const std::string& command, std::string& reply);

}  // namespace qvxsim
