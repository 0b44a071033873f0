// Runs a program and writes what it used to a file: CPU time (user + system,
// microseconds), peak resident memory (ru_maxrss, KB), wall time
// (microseconds) and exit status, on one line. The program is started from
// this small process rather than from the benchmark script, because the
// kernel counts the memory of the process that calls exec into the peak.
//
// usage: child_usage RESULT_FILE PROGRAM [ARGUMENT...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: child_usage RESULT_FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    auto micros = [](const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; };
    std::FILE* result = std::fopen(argv[1], "w");
    if (!result) return 2;
    std::fprintf(result, "%lld %ld %lld %d\n", micros(usage.ru_utime) + micros(usage.ru_stime),
                 usage.ru_maxrss, static_cast<long long>(wall.count()),
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return std::fclose(result) == 0 ? 0 : 2;
}
