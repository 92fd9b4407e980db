// A scratch directory for the resource compiler's tests: a script and the files it names.
#pragma once

#include "script.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class Scratch {
  public:
    Scratch() {
        char pattern[] = "/tmp/w32rc-test-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~Scratch() { std::system(("rm -rf " + dir_).c_str()); }
    const std::string& Dir() const { return dir_; }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
        return dir_ + "/" + name;
    }
    std::vector<rc::Resource> Compile(const std::string& script) {
        return rc::CompileScript(Write("test.rc", script), {});
    }

  private:
    std::string dir_;
};
