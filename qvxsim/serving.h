// The daemon's side of one client connection, as it reads and answers it.
// Each returns when the client goes or breaks the framing; the caller closes
// the socket.
#pragma once

#include <cstdint>
#include <functional>

#include "engine.h"

namespace qvxsim {

// A port's requests: each a header {magic, control code, length} and the
// request buffer of that length, answered by {ok, returned, length} and the
// buffer (none when the request failed). A header with another magic or a
// length beyond the bound ends the connection. `client` numbers the
// connection (from 1) for what the engine keeps per client, let go when it
// ends. Each answer takes the time the engine gives it unless `wait` is
// false.
void ServePortStream(Engine& engine, int fd, int port, uint64_t client, bool wait = true);

// The control commands: one a line, answered by the engine's reply and an
// empty line. "shutdown" is answered, then `stop` runs.
void ServeControlStream(Engine& engine, int fd, const std::function<void()>& stop);

}  // namespace qvxsim
