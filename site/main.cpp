/*
 * Hands the arguments to runCommandLine, whose result becomes the exit status.
 */
#include "site/Cli.h"

int main(int argc, char** argv) { return vork::site::runCommandLine(argc, argv); }
