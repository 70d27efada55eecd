#include "widget/Cli.h"

int main(int argc, char** argv) { return WidgetCli::run(argc, argv); }
