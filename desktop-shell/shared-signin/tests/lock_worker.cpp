// Helper of the lock test: a separate program of the "family" that takes the device lock.
//
//   lock_worker rounds DIR LOG ROUNDS   take the lock ROUNDS times; while holding it append
//                                       "+PID" and then "-PID" lines to LOG
//   lock_worker hold DIR READY          take the lock, create READY, then hold it until killed
//
// Exit status: 0 done, 3 the lock was not obtained, 2 bad arguments.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "shared_signin/lock.hpp"

namespace {

bool append_line(const char* log, const std::string& line) {
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc < 4) {
        return 2;
    }
    const std::string_view mode = argv[1];
    const std::filesystem::path dir = argv[2];
    const auto pid = std::to_string(::getpid());

    if (mode == "rounds" && argc == 5) {
        const int rounds = std::atoi(argv[4]);
        for (int i = 0; i < rounds; ++i) {
            // Generous wait: two dozen contenders take turns.
            auto lock = shared_signin::acquire_device_lock(dir, 60s);
            if (!lock) {
                return 3;
            }
            if (!append_line(argv[3], "+" + pid + "\n")) {
                return 4;
            }
            std::this_thread::sleep_for(2ms);
            if (!append_line(argv[3], "-" + pid + "\n")) {
                return 4;
            }
        }
        return 0;
    }
    if (mode == "hold") {
        auto lock = shared_signin::acquire_device_lock(dir, 10s);
        if (!lock) {
            return 3;
        }
        std::ofstream(argv[3]) << pid << "\n";
        for (;;) {
            ::pause();
        }
    }
    return 2;
}
