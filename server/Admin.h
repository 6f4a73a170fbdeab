#pragma once

namespace pondle::server {

// `pondle-server admin --db URL COMMAND ...`: the operator's commands on a database, each printing JSON
// lines on stdout. argv[0] is "admin". Returns the process's exit status.
int RunAdmin(int argc, char** argv);

} // namespace pondle::server
