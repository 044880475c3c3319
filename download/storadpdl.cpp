/*
 * Sets the extended transport build first, then hands the command line and AdapterMain to
 * ShellMain.
 */
#include "config/shell.h"
#include "adpdl.h"
#include "ssalibrary/transport.h"

int main(int argc, char** argv) {
  SetTransportBuild(TransportBuild::Extended);
  ShellMain(argc, argv, AdapterMain);
}
