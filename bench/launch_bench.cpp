// Start-up time and peak memory of the engine: launches it several times with
// the single input line "quit", measures the time from launch to exit and the
// child's peak resident set size (getrusage through wait4), and prints medians.
//
//   torvik_launch_bench <program> <runs>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t timed_out = 0;
void on_alarm(int) { timed_out = 1; }

// One launch; false when the program could not be run or did not end in time.
bool launch(const char* program, double& ms, long& max_rss_kb)
{
    int in[2];
    if (pipe(in) != 0)
        return false;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    const char line[] = "quit\n";
    const bool written = write(in[1], line, sizeof line - 1) == ssize_t(sizeof line - 1);
    close(in[1]);

    timed_out = 0;
    alarm(10);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR || timed_out) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            alarm(0);
            return false;
        }
    }
    alarm(0);
    const auto t1 = std::chrono::steady_clock::now();
    ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    max_rss_kb = usage.ru_maxrss;
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program> <runs>\n", argv[0]);
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr); // no SA_RESTART: wait4 returns on the alarm
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<double> times;
    std::vector<long> rss;
    for (int r = 0; r < runs; ++r) {
        double ms = 0;
        long kb = 0;
        if (!launch(argv[1], ms, kb)) {
            std::printf("start-up: %s did not run and quit cleanly\n", argv[1]);
            return 1;
        }
        times.push_back(ms);
        rss.push_back(kb);
    }
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    std::printf("start-up: median %.1f ms of %d (launch to exit on \"quit\")\n", times[times.size() / 2], runs);
    std::printf("peak memory: median %.1f MB of %d (max resident set size)\n", double(rss[rss.size() / 2]) / 1024.0,
                runs);
    return 0;
}
