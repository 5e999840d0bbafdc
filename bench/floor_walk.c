/* The floor for walking a tree: every folder's names read with getdents64
 * and every entry looked at with fstatat (no link followed), on N threads,
 * with nothing written but the counts at the end. What a listing of the
 * same tree costs beyond this is the listing's own work.
 *
 *   floor_walk [-t THREADS] DIR
 *       prints "folders N entries N" on standard error
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t ready = PTHREAD_COND_INITIALIZER;
static char **stack;
static size_t depth, room;
static size_t busy; /* folders taken and not yet read */
static long long folders, entries;

static void push(char *path) {
  if (depth == room) {
    room = room ? room * 2 : 1024;
    stack = realloc(stack, room * sizeof *stack);
    if (!stack) abort();
  }
  stack[depth++] = path;
}

static void read_folder(char *path, long long *entries_here) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[64 * 1024];
  size_t length = strlen(path);
  char **found = NULL;
  size_t nfound = 0, foundroom = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct linux_dirent64 *d = (struct linux_dirent64 *)(buf + at);
      at += d->d_reclen;
      const char *name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      ++*entries_here;
      if (S_ISDIR(st.st_mode)) {
        size_t nl = strlen(name);
        char *sub = malloc(length + nl + 2);
        memcpy(sub, path, length);
        sub[length] = '/';
        memcpy(sub + length + 1, name, nl + 1);
        if (nfound == foundroom) {
          foundroom = foundroom ? foundroom * 2 : 16;
          found = realloc(found, foundroom * sizeof *found);
        }
        found[nfound++] = sub;
      }
    }
  }
  close(fd);
  pthread_mutex_lock(&lock);
  for (size_t i = nfound; i > 0; --i) push(found[i - 1]);
  --busy;
  ++folders;
  if (nfound > 0)
    pthread_cond_broadcast(&ready);
  else if (busy == 0 && depth == 0)
    pthread_cond_broadcast(&ready);
  pthread_mutex_unlock(&lock);
  free(found);
  free(path);
}

static void *work(void *unused) {
  (void)unused;
  long long entries_here = 0;
  pthread_mutex_lock(&lock);
  for (;;) {
    while (depth == 0 && busy > 0) pthread_cond_wait(&ready, &lock);
    if (depth == 0) break;
    char *path = stack[--depth];
    ++busy;
    pthread_mutex_unlock(&lock);
    read_folder(path, &entries_here);
    pthread_mutex_lock(&lock);
  }
  entries += entries_here;
  pthread_mutex_unlock(&lock);
  return NULL;
}

int main(int argc, char **argv) {
  int threads = 1, opt;
  while ((opt = getopt(argc, argv, "t:")) != -1) {
    if (opt == 't') threads = atoi(optarg);
    else {
      fprintf(stderr, "usage: floor_walk [-t THREADS] DIR\n");
      return 2;
    }
  }
  if (optind + 1 != argc || threads < 1) {
    fprintf(stderr, "usage: floor_walk [-t THREADS] DIR\n");
    return 2;
  }
  push(strdup(argv[optind]));
  pthread_t *pool = calloc((size_t)threads, sizeof *pool);
  for (int i = 1; i < threads; ++i) pthread_create(&pool[i], NULL, work, NULL);
  work(NULL);
  for (int i = 1; i < threads; ++i) pthread_join(pool[i], NULL);
  fprintf(stderr, "folders %lld entries %lld\n", folders, entries);
  return 0;
}
