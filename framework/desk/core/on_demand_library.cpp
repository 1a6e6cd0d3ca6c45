#include "desk/core/on_demand_library.hpp"

#include <dlfcn.h>

namespace desk {

Result<void> OnDemandLibrary::load() {
    std::call_once(opened_, [this] {
        // Its symbols stay local: only this object hands them out.
        handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* reason = ::dlerror();
            error_ = "cannot load " + soname_ + ": " + (reason ? reason : "unknown reason");
        }
    });
    if (handle_ == nullptr) {
        return fail(error_);
    }
    return {};
}

Result<void*> OnDemandLibrary::symbol(const char* name) {
    if (auto opened = load(); !opened) {
        return unexpected(std::move(opened).error());
    }
    // dlerror is per thread; clear it so that the answer below is this lookup's.
    (void)::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) {
        const char* reason = ::dlerror();
        return fail(soname_ + " has no " + name + (reason ? std::string(": ") + reason : ""));
    }
    return address;
}

}  // namespace desk
