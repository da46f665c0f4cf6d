/* A disk that stops answering, for a whole program: loaded with LD_PRELOAD, it gives the program
 * an fsync and an fdatasync that wait for as long as the file named by CARGOROAD_STALL_FLAG
 * exists, then flush as usual. Without the variable they only flush. For
 * bench/platform/main_thread_syncs.sh, which times the game's exit with every flush stalled. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static void WaitWhileFlagged(void) {
  const char* flag = getenv("CARGOROAD_STALL_FLAG");
  struct stat info;
  if (flag == NULL || flag[0] == '\0') return;
  while (stat(flag, &info) == 0) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
}

int fsync(int fd) {
  WaitWhileFlagged();
  return (int)syscall(SYS_fsync, fd);
}

int fdatasync(int fd) {
  WaitWhileFlagged();
  return (int)syscall(SYS_fdatasync, fd);
}
