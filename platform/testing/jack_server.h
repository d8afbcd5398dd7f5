// A JACK dummy server of its own name for tests and benchmarks: started with `jackd -d dummy`, made the
// default server of this process (JACK_DEFAULT_SERVER), and stopped by its pid. Every wait is bounded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "platform/midi/jack_probe.h"

extern char** environ;

namespace platform::testing {

class JackServer {
public:
    static bool installed() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }

    JackServer() = default;
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts the server and waits until it answers; false when it does not within `wait`.
    bool start(const std::string& purpose, std::chrono::seconds wait = std::chrono::seconds(10)) {
        name_ = "partivona-" + purpose + "-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Synchronous, with a long client timeout: on a loaded machine a late client delays a cycle
        // instead of missing it (and the MIDI events of that cycle).
        std::string args[] = {"jackd", "-n", name_, "-r", "-S", "-t", "10000", "-d", "dummy", "-r", "48000", "-p", "256"};
        char* argv[std::size(args) + 1];
        for (std::size_t i = 0; i < std::size(args); ++i) argv[i] = args[i].data();
        argv[std::size(args)] = nullptr;
        const int rc = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = 0;
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (platform::midi::jackServerAnswers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ~JackServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!name_.empty()) ::unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};

}  // namespace platform::testing
