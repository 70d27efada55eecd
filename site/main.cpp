#include "site/Cli.h"

int main(int argc, char** argv) { return SiteCli::run(argc, argv); }
