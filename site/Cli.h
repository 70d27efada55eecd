#pragma once

// vork-site: writes the crew site's lunar month documents and serves a site folder on 127.0.0.1.
namespace vork::site {

// Runs the command line; returns the exit status (0 done, 1 failed, 2 bad input).
int runCommandLine(int argc, char** argv);

}  // namespace vork::site
