#pragma once

// Stand-ins for external programs: shell scripts in a scratch folder that PATH names first
// for as long as the object lives. The previous PATH (or its absence) comes back at the end.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scratch/dir.hpp"

namespace scratch {

// What PATH holds after the stand-ins' folder.
enum class Search {
    then_inherited,  // the PATH this process had
    then_system,     // /usr/bin:/bin, so that the scripts still find sh, printf and the like
    only_stand_ins,  // nothing: a program without a stand-in is not found
};

// Whose PATH names the stand-ins.
enum class Apply {
    this_process,  // set here, put back at the end
    children,      // left alone here: path_value() goes into the environment of a child
};

class StandInPath {
  public:
    explicit StandInPath(Search search = Search::then_inherited, Apply apply = Apply::this_process)
        : dir_("stand-ins"), apply_(apply) {
        if (const char* current = std::getenv("PATH")) {
            saved_ = current;
        }
        value_ = dir_.path().string();
        switch (search) {
            case Search::then_inherited:
                value_ += ":" + saved_.value_or("/usr/bin:/bin");
                break;
            case Search::then_system:
                value_ += ":/usr/bin:/bin";
                break;
            case Search::only_stand_ins:
                break;
        }
        if (apply_ == Apply::this_process && ::setenv("PATH", value_.c_str(), 1) != 0) {
            throw std::runtime_error("cannot set PATH");
        }
    }
    StandInPath(const StandInPath&) = delete;
    StandInPath& operator=(const StandInPath&) = delete;
    ~StandInPath() {
        if (apply_ != Apply::this_process) {
            return;
        }
        if (saved_) {
            ::setenv("PATH", saved_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

    // Writes the executable script `name`: "#!/bin/sh", then `body`. Returns its path.
    std::filesystem::path add(const std::string& name, std::string_view body) const {
        std::string script = "#!/bin/sh\n";
        script += body;
        if (script.back() != '\n') {
            script += '\n';
        }
        return dir_.write(name, script, Mode::executable);
    }

    const std::filesystem::path& dir() const { return dir_.path(); }
    // The PATH value with the stand-ins' folder first.
    const std::string& path_value() const { return value_; }

  private:
    Dir dir_;
    Apply apply_;
    std::optional<std::string> saved_;
    std::string value_;
};

}  // namespace scratch
