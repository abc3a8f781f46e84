/*
 * Spawns one program, waits for that very child and turns its exit status and resource usage into
 * a RunResult. A failed spawn or wait gives the default result, whose ok is false.
 */
#include "bench/child_run.h"

#include <chrono>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace corvane::bench {

RunResult Run(std::vector<std::string> argv, const std::filesystem::path& folder) {
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    // The array must end in a null pointer. Its other entries point into argv's strings, which
    // therefore have to outlive the spawn.
    args.push_back(nullptr);
    // Lets a child such as sh find the programs it starts itself.
    char path[] = "PATH=/usr/bin:/bin";
    char* environment[] = {path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawnp(&child, args[0], folder.empty() ? nullptr : &actions, nullptr,
                                    args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return {};
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone, so peak memory from earlier runs does not carry
    // over.
    if (::wait4(child, &status, 0, &usage) != child) {
        return {};
    }
    RunResult result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.maxRssKiB = usage.ru_maxrss;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

}  // namespace corvane::bench
