/*
 * Sets the extended transport build first, then hands the command line and EnclosureMain to
 * ShellMain.
 */
#include "config/shell.h"
#include "encdl.h"
#include "ssalibrary/transport.h"

int main(int argc, char** argv) {
  SetTransportBuild(TransportBuild::Extended);
  ShellMain(argc, argv, EnclosureMain);
}
