#pragma once

// Stand-ins for external programs: shell scripts in a scratch folder that PATH names first
// for as long as the object lives. The previous PATH (or its absence) comes back at the end.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "scratch/dir.hpp"
#include "scratch/scoped_env.hpp"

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
        : dir_("stand-ins") {
        const char* current = std::getenv("PATH");
        value_ = dir_.path().string();
        switch (search) {
            case Search::then_inherited:
                value_ += std::string(":") + (current != nullptr ? current : "/usr/bin:/bin");
                break;
            case Search::then_system:
                value_ += ":/usr/bin:/bin";
                break;
            case Search::only_stand_ins:
                break;
        }
        if (apply == Apply::this_process) {
            path_.emplace("PATH", value_);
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
    std::string value_;
    std::optional<ScopedEnv> path_;
};

}  // namespace scratch
