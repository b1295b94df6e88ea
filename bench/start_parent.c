/* Starts one program as a BBS starts a door (its node as drive C:, a socket as COM1 on
   descriptor 3) and prints the microseconds from the fork to the caller's first byte. Small and
   single-threaded, so that the start measured is the program's own, not its parent's.
   Usage: start_parent NODE PROGRAM */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long nowMicroseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  char drive[4096];
  snprintf(drive, sizeof drive, "KIVO_DRIVE_C=%s", argv[1]);
  char* envp[] = {drive, "KIVO_COM1=fd:3", "KIVO_SCREEN=none", "PATH=/usr/bin:/bin", NULL};
  char* childArgv[] = {argv[2], NULL};
  const long long started = nowMicroseconds();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pair[1], 3); /* the copy keeps no close-on-exec */
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(argv[1]) != 0) _exit(126);
    execve(argv[2], childArgv, envp);
    _exit(127);
  }
  close(pair[1]);
  char byte;
  const ssize_t got = read(pair[0], &byte, 1);
  const long long firstByte = nowMicroseconds();
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  if (got != 1) return 1;
  printf("%lld\n", firstByte - started);
  return 0;
}
