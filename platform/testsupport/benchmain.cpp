// The main of every benchmark program that has none of its own.
#include "platform/testsupport/benchrun.h"

int main(int argc, char** argv) { return testsupport::RunBenchmarks(argc, argv); }
