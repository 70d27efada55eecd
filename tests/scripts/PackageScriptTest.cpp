// scripts/package on a machine that has none of the build tools yet: it must install them (through
// scripts/install-deps, as the quick start does) before it needs the first one. It runs in a copy
// of the tree's scripts/ with stand-ins for install-deps, cmake and cpack that log their calls, on a
// PATH that holds only the few plain tools the script uses: nothing is installed or built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Subprocess.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vork::testing::readFile;
using vork::testing::writeFile;

void writeScript(const fs::path& file, const std::string& text) {
  writeFile(file, "#!/bin/sh\n" + text);
  fs::permissions(file, fs::perms::owner_all);
}

TEST(PackageScript, InstallsWhatItNeedsBeforeTheFirstBuildTool) {
  const vork::testing::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  const fs::path bin = dir.path() / "bin";  // the whole PATH
  const fs::path log = dir.path() / "calls";
  fs::create_directories(tree / "scripts");
  fs::create_directories(bin);
  fs::copy_file(fs::path(VORK_SOURCE_DIR) / "scripts" / "package", tree / "scripts" / "package");
  for (const char* tool : {"bash", "dirname", "rm", "ls"}) fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);

  // install-deps "installs" cmake and cpack: until it has run, neither is on the PATH.
  const std::string logTo = " >> '" + log.string() + "'\n";
  writeFile(dir.path() / "cmake", "#!/bin/sh\necho \"cmake $*\"" + logTo + "/bin/mkdir -p build-package\n");
  writeFile(dir.path() / "cpack",
            "#!/bin/sh\necho \"cpack $*\"" + logTo + ": > vork_1.0_amd64.deb\n: > vork-site_1.0_amd64.deb\n");
  writeScript(tree / "scripts" / "install-deps", "echo install-deps" + logTo +
                                                     "echo 'install-deps: installing cmake'\n"
                                                     "for t in cmake cpack; do /bin/cp '" +
                                                     dir.path().string() + "'/$t '" + bin.string() +
                                                     "'/$t; /bin/chmod +x '" + bin.string() + "'/$t; done\n");

  const auto r = vork::testing::runProcess({"/bin/bash", (tree / "scripts" / "package").string(), "-DX=1"},
                                           {.setEnv = {"PATH=" + bin.string(), "LC_ALL=C"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(log),
            "install-deps\n"
            "cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "
            "-DVORK_WERROR=ON -DVORK_BUILD_TESTS=OFF -DVORK_BUILD_BENCHMARKS=OFF -DX=1\n"
            "cmake --build build-package\n"
            "cpack -G DEB\n");
  // stdout stays the packages' paths alone, whatever install-deps said.
  const std::string out = (tree / "build-package").string();
  EXPECT_EQ(r.out, out + "/vork-site_1.0_amd64.deb\n" + out + "/vork_1.0_amd64.deb\n");
  EXPECT_NE(r.err.find("install-deps: installing cmake"), std::string::npos) << r.err;
}

}  // namespace
