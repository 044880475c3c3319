/*
 * Sets the extended transport build first, then hands the command line and DiskMain to ShellMain.
 */
#include "config/shell.h"
#include "diskdl.h"
#include "ssalibrary/transport.h"

int main(int argc, char** argv) {
  SetTransportBuild(TransportBuild::Extended);
  ShellMain(argc, argv, DiskMain);
}
