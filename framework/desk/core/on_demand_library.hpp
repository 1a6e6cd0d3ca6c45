#pragma once

// A shared library that the program opens on first use instead of at its start. A library that
// only some commands need (a network stack, a tray toolkit) then costs neither start-up time nor
// memory in a run that never uses it. Once opened it stays for the life of the process, since
// objects and callbacks it made may outlive any one use.

#include <mutex>
#include <string>

#include "desk/core/result.hpp"

namespace desk {

class OnDemandLibrary {
  public:
    // `soname` is the name the dynamic loader looks for, such as "libcurl.so.4".
    explicit OnDemandLibrary(std::string soname) : soname_(std::move(soname)) {}
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    const std::string& soname() const { return soname_; }

    // Opens the library the first time; every later call gives the same answer. Thread-safe.
    // The error names the library and gives the loader's reason.
    Result<void> load();

    // The address of the function `name`, opening the library first when needed.
    Result<void*> symbol(const char* name);

    // `symbol`, typed as the function it is declared as.
    template <class Function>
    Result<Function*> function(const char* name) {
        auto address = symbol(name);
        if (!address) {
            return unexpected(std::move(address).error());
        }
        return reinterpret_cast<Function*>(*address);
    }

    // `function` into `slot`, for filling a table of functions in one expression: false with
    // the reason in `error` when the library or the function is missing.
    template <class Function>
    bool resolve(Function*& slot, const char* name, std::string& error) {
        auto found = function<Function>(name);
        if (!found) {
            error = std::move(found).error().message;
            return false;
        }
        slot = *found;
        return true;
    }

  private:
    std::string soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace desk
