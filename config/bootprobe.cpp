// The boot-record probe that the delete question asks. Boot records are not
// read yet: every disk reads as holding none, so the question is the plain
// one.
#include "raidactions.h"

int ProbeMasterBootRecord(uint32_t, const char*) { return 0; }
