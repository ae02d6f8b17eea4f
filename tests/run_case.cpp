// run_case PROGRAM [ARGUMENT...]: runs a test program as CTest would, and
// fails it when it ended before its tests were done. A slip in the harness
// that makes a test program exit, or exec the command it was to start,
// halfway through a test would otherwise pass with whatever status that
// left, 0 included. Google Test makes the file that TEST_PREMATURE_EXIT_FILE
// names when it starts its tests and removes it once they are done: here,
// the file still there at the end is the sign.
//
// The program dies with this process, as CTest's time-out kills only the
// process it started; an end by a signal is passed on as the same signal.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: run_case PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/run_case.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("run_case: mkdtemp");
        return 2;
    }
    const std::string marker = folder + "/running";

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("run_case: fork");
        ::rmdir(folder.c_str());
        return 2;
    }
    if (pid == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            _exit(2);
        }
        ::setenv("TEST_PREMATURE_EXIT_FILE", marker.c_str(), 1);
        ::execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool ended_early = ::access(marker.c_str(), F_OK) == 0;
    ::unlink(marker.c_str());
    ::rmdir(folder.c_str());

    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(sig);
        return 128 + sig;
    }
    const int code = WEXITSTATUS(status);
    if (ended_early && code == 0) {
        std::fprintf(stderr, "run_case: %s ended before its tests were done, with exit status 0\n", argv[1]);
        return 1;
    }
    return code;
}
