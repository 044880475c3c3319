// svctool: the services of the system from the shell; see svctool.h.
#include "platform/errors.h"
#include "svctool.h"

int main(int argc, char** argv) { return plat::ExitStatus(svctool::Main(argc, argv, stdout)); }
